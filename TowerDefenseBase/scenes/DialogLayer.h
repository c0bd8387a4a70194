#pragma once
// The generic yes/no dialog: a layout whose "yes" and "no" buttons answer the caller and close the dialog.
// It is pushed modally on the running smart scene; the back key closes it without an answer.

#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

#include <functional>
#include <string>

class DialogLayer : public LayerExt
{
public:
    using Callback = std::function<void(bool yes)>;

    // Null (logged) when the layout file is missing.
    static IntrusivePtr<DialogLayer> create(const std::string& layout, Callback callback);
    // Builds the dialog and pushes it modally on the running smart scene (there must be one). Null when the
    // layout file is missing; nothing is pushed then.
    static IntrusivePtr<DialogLayer> createAndRun(const std::string& layout, Callback callback);

    DialogLayer();
    ~DialogLayer() override;
    bool init(const std::string& layout, Callback callback);
    using LayerExt::init;

    MenuCallback get_callback_by_description(const std::string& description) override;
    // Tells the caller (once) and closes the dialog.
    void answer(bool yes);

    const std::string& getLayout() const { return _layout; }

private:
    std::string _layout;
    Callback _callback;
    bool _answered = false;
};
