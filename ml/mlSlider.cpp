/*
 * Builds an engine slider from image names. The part setters pass each name through partSprite(),
 * which gives a sprite or null, and hand the result to the base class; the create() with names
 * runs init() first and then these setters. Progress and change events go straight to the base
 * class, which holds the state, since no field is added here.
 */
#include "ml/mlSlider.h"

#include "ml/ImageManager.h"

#include "engine/Diagnostics.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <cmath>

namespace
{

// The image manager is asked first, so a registered frame wins over an image file of the same
// name.
eng::Sprite* partSprite(const std::string& name, const char* part)
{
    if (name.empty()) return nullptr;
    if (eng::SpriteFrame* frame = ImageManager::shared()->spriteFrame(name))
        return eng::Sprite::createWithSpriteFrame(frame);
    eng::Sprite* sprite = eng::Sprite::create(name);
    if (!sprite)
        eng::log("mlSlider: %s image [%s] is neither a sprite frame nor a readable image; the slider goes "
                 "without it",
                 part, name.c_str());
    return sprite;
}

} // namespace

IntrusivePtr<mlSlider> mlSlider::create()
{
    auto slider = make_intrusive<mlSlider>();
    if (!slider->init()) slider.reset(nullptr);
    return slider;
}

IntrusivePtr<mlSlider> mlSlider::create(const std::string& bar, const std::string& progress,
                                        const std::string& ballNormal, const std::string& ballSelected,
                                        const std::string& ballDisabled, const eng::MenuCallback& callback)
{
    IntrusivePtr<mlSlider> slider = create();
    if (!slider) return slider;
    slider->setBarImage(bar);
    slider->setProgressImage(progress);
    slider->setBallImages(ballNormal, ballSelected, ballDisabled);
    slider->setCallback(callback);
    return slider;
}

mlSlider::mlSlider() = default;

bool mlSlider::init()
{
    return eng::Slider::init();
}

void mlSlider::setBarImage(const std::string& name)
{
    setBarSprite(partSprite(name, "bar"));
}

void mlSlider::setProgressImage(const std::string& name)
{
    setProgressBarSprite(partSprite(name, "progress"));
}

void mlSlider::setBallImages(const std::string& normal, const std::string& selected,
                             const std::string& disabled)
{
    setBallNormalSprite(partSprite(normal, "ball"));
    setBallPressedSprite(partSprite(selected, "pressed ball"));
    setBallDisabledSprite(partSprite(disabled, "disabled ball"));
}

// The cast cuts fractions, so 42.9 becomes 42. Limiting the value to -1 ... 1e6 beforehand keeps
// the conversion to int defined for huge floats; an infinity or NaN leaves the percentage as it
// was.
void mlSlider::setProgress(float percent)
{
    // The slider clamps; a value that is not a number means nothing.
    if (std::isfinite(percent)) setPercent(static_cast<int>(std::fmax(-1.f, std::fmin(percent, 1e6f))));
}

float mlSlider::getProgress() const
{
    return static_cast<float>(getPercent());
}

void mlSlider::setCallback(const eng::MenuCallback& callback)
{
    setChangeCallback(callback);
}
