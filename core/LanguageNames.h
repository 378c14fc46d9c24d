#pragma once

// The English name (UTF-8, static storage) of an ISO 639-2 code, compared exactly ("eng",
// not "ENG"); an empty text for an unknown code, never null.
const char* GetLanguageNameFromISO639(const char* code);
