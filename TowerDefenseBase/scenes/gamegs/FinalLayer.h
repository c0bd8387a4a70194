#pragma once
// The final screen after the last campaign level, shown once per player ("final_movie_shown"). Its back key
// and its "quit" callback leave the battle scene.

#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

class FinalLayer : public LayerExt
{
public:
    static constexpr const char* kLayout = "ini/finallayer/layer.xml";

    // Null (and nothing changes) when the layout file is missing or the screen was shown before.
    static IntrusivePtr<FinalLayer> create();
    // Whether a final screen would be shown now.
    static bool canBeShown();

    FinalLayer();
    ~FinalLayer() override;
    bool init() override;

    void onKeyReleased(eng::KeyCode key, eng::Event* event) override;
    MenuCallback get_callback_by_description(const std::string& description) override;
    void cb_quit();
};
