#pragma once
// The first scene until the splash and the main menu exist: it shows the title and what start-up loaded.

namespace eng {
class Scene;
}

namespace StartupScene {
constexpr const char* kLayout = "ini/startup/startup.xml";
// A running scene with the layout of kLayout, or a plain scene with a title label when the layout is missing.
eng::Scene* createScene();
} // namespace StartupScene
