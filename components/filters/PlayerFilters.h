#pragma once
// Registers the preview player's own filters (timeline source, subtitle overlay) in the filter
// registry and as components, so they are created by class id either way. Call once at
// start-up; more calls change nothing.
void RegisterPlayerFilters();
