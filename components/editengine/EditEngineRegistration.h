#pragma once
// What the program needs of the engine: its registration with the component factory. Every
// other use goes through the factory and the engine's interfaces.

// Registers the engine, its key-frame manager, the format encoder and the audio-silence
// component with the component factory under their class ids (call once at start-up; a static
// library cannot register itself).
bool RegisterEditEngineComponent();
