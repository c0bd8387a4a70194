#pragma once
// The quit-game question ("ini/maings/dialogclosegame.xml"), asked after the full-screen switch changed: the
// new window mode needs a new start. "yes" ends the application, "no" closes the question.

#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

class DialogRestartGame : public LayerExt
{
public:
    static constexpr const char* kLayout = "ini/maings/dialogclosegame.xml";

    // Null (logged) when the layout file is missing.
    static IntrusivePtr<DialogRestartGame> create();
    // Builds the question and pushes it modally on the running scene; null when it cannot be made.
    static IntrusivePtr<DialogRestartGame> createAndRun();

    DialogRestartGame();
    ~DialogRestartGame() override;
    bool init() override;

    MenuCallback get_callback_by_description(const std::string& description) override;
    void cb_yes();
    void cb_no();
};
