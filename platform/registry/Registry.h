#pragma once
// The registry in place: keys and typed values under the predefined roots, with the Win32
// calling conventions the program's code expects (LONG error codes, size-query protocol).
// Names are QStringView so both QString and null-terminated WCHAR text can be passed; a null
// or empty name means the key itself (sub-key) or its default value (value name).
//
// HKEY_CURRENT_USER is persisted in the user's configuration folder; HKEY_LOCAL_MACHINE and
// HKEY_CLASSES_ROOT are read from the machine file in the program folder and accept writes
// for the life of the process only (see RegistryStore.h).
#include <QStringView>

#include "platform/com/HResult.h"
#include "platform/com/WinTypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000u});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001u});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002u});

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Access rights. Only the write rights are enforced: a handle opened without KEY_SET_VALUE
// cannot change values, one without KEY_CREATE_SUB_KEY cannot create sub-keys.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM DELETE = 0x00010000;
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Options and dispositions of RegCreateKeyEx.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Registry errors not in HResult.h.
constexpr DWORD ERROR_BADKEY = 1010;
constexpr DWORD ERROR_CANTREAD = 1012;
constexpr DWORD ERROR_CANTWRITE = 1013;
constexpr DWORD ERROR_KEY_DELETED = 1018;

// Limits: key names up to 255 characters, value names up to 16383.
constexpr DWORD REG_MAX_KEY_NAME = 255;
constexpr DWORD REG_MAX_VALUE_NAME = 16383;

LONG RegOpenKeyEx(HKEY hKey, QStringView lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// Legacy form: full access; a null or empty sub-key returns hKey itself.
LONG RegOpenKey(HKEY hKey, QStringView lpSubKey, PHKEY phkResult);
LONG RegCreateKeyEx(HKEY hKey, QStringView lpSubKey, DWORD Reserved, const WCHAR* lpClass, DWORD dwOptions,
                    REGSAM samDesired, const void* lpSecurityAttributes, PHKEY phkResult,
                    DWORD* lpdwDisposition);
LONG RegCreateKey(HKEY hKey, QStringView lpSubKey, PHKEY phkResult);
LONG RegCloseKey(HKEY hKey);
// Writes pending changes of the user root to disk now.
LONG RegFlushKey(HKEY hKey);

// With lpData null only the type and size are reported. A buffer too small gives
// ERROR_MORE_DATA with the needed size in *lpcbData.
LONG RegQueryValueEx(HKEY hKey, QStringView lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                     DWORD* lpcbData);
LONG RegSetValueEx(HKEY hKey, QStringView lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                   DWORD cbData);
LONG RegDeleteValue(HKEY hKey, QStringView lpValueName);

// Sub-keys are enumerated in case-insensitive name order, values in the order they were
// created. *lpcchName is the buffer size in characters on entry and the name length (without
// the terminating null) on success.
LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, WCHAR* lpName, DWORD* lpcchName, DWORD* lpReserved = nullptr,
                  WCHAR* lpClass = nullptr, DWORD* lpcchClass = nullptr, void* lpftLastWriteTime = nullptr);
LONG RegEnumValue(HKEY hKey, DWORD dwIndex, WCHAR* lpValueName, DWORD* lpcchValueName, DWORD* lpReserved,
                  DWORD* lpType, BYTE* lpData, DWORD* lpcbData);
LONG RegQueryInfoKey(HKEY hKey, WCHAR* lpClass, DWORD* lpcchClass, DWORD* lpReserved, DWORD* lpcSubKeys,
                     DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues,
                     DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen, DWORD* lpcbSecurityDescriptor,
                     void* lpftLastWriteTime);

// Deletes a key without sub-keys; one that still has sub-keys gives ERROR_ACCESS_DENIED.
LONG RegDeleteKey(HKEY hKey, QStringView lpSubKey);
// Deletes the sub-key with everything below it; a null or empty sub-key empties hKey itself
// (its sub-keys and values) and keeps the key.
LONG RegDeleteTree(HKEY hKey, QStringView lpSubKey);

