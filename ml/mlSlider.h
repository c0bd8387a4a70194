#pragma once
// The framework's slider ("slider"): an engine slider whose bar, progress bar and ball images are given by
// name (a sprite frame registered with the image manager, else an image file), with the progress as a
// percentage and a callback that runs on the slider's change events (every change a touch makes, and once
// more when the touch lifts).

#include "ml/IntrusivePtr.h"

#include "engine/MenuItem.h"
#include "engine/Slider.h"

#include <string>

class mlSlider : public eng::Slider
{
public:
    static IntrusivePtr<mlSlider> create();
    // Empty names leave that part out.
    static IntrusivePtr<mlSlider> create(const std::string& bar, const std::string& progress,
                                         const std::string& ballNormal,
                                         const std::string& ballSelected = std::string(),
                                         const std::string& ballDisabled = std::string(),
                                         const eng::MenuCallback& callback = nullptr);
    mlSlider();
    bool init() override;

    // A name that is neither a registered frame nor a readable file is logged and leaves the part out.
    void setBarImage(const std::string& name);
    void setProgressImage(const std::string& name);
    void setBallImages(const std::string& normal, const std::string& selected = std::string(),
                       const std::string& disabled = std::string());

    // The percentage, 0 ... 100 (fractions are dropped).
    void setProgress(float percent);
    float getProgress() const;

    void setCallback(const eng::MenuCallback& callback);
};
