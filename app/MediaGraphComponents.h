#pragma once
// The component factory and the media graph: filters of the graph layer are created through
// the factory's ordinary activation.

// Lets the component factory create every class the media graph registers (call once at
// start-up, after the built-in components registered).
void UseMediaGraphForComponentActivation();
