#include "ml/MenuItem.h"

#include "ml/Audio/AudioEngine.h"
#include "ml/ImageManager.h"
#include "ml/Language.h"
#include "ml/Text.h"
#include "ml/common.h"
#include "ml/loadxml/xmlProperties.h"
#include "ml/macroses.h"

#include "engine/Actions.h"
#include "engine/ActionsEase.h"
#include "engine/Diagnostics.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <vector>

namespace
{

// The table follows the order of the Slot values, and the index must be 0 to 2. The names also
// become the node names of the images.
const char* slotName(int slot)
{
    static const char* const names[] = {"normal", "selected", "disabled"};
    return names[slot];
}

// Moves every child of `from` onto `to`, keeping z order, names and tags.
void moveChildren(eng::Node* from, eng::Node* to)
{
    if (!from || !to) return;
    const std::vector<eng::Node*> children = from->getChildren();
    for (eng::Node* child : children)
    {
        IntrusivePtr<eng::Node> keep(child);
        const int z = child->getLocalZOrder();
        from->removeChild(child, false);
        to->addChild(child, z);
    }
}

// The image-manager sprite of that name (a registered frame, else the image file). A missing image is logged
// and leaves the item without it rather than stopping the game.
IntrusivePtr<eng::Sprite> imageSprite(const std::string& name, const char* role)
{
    if (eng::SpriteFrame* frame = ImageManager::shared()->spriteFrame(name))
        return IntrusivePtr<eng::Sprite>(eng::Sprite::createWithSpriteFrame(frame));
    IntrusivePtr<eng::Sprite> sprite(eng::Sprite::create(name));
    if (!sprite)
        eng::log("mlMenuItem: %s image [%s] is neither a sprite frame nor a readable image; the item goes "
                 "without it",
                 role, name.c_str());
    return sprite;
}

} // namespace

IntrusivePtr<mlMenuItem> mlMenuItem::create()
{
    auto item = make_intrusive<mlMenuItem>();
    if (!item->init()) item.reset(nullptr);
    return item;
}

// Null only when the init fails; an image that cannot be found just leaves its slot empty.
IntrusivePtr<mlMenuItem> mlMenuItem::create(const std::string& normalImage, const std::string& selectedImage,
                                            const std::string& disabledImage, const std::string& text,
                                            const std::string& font, const MenuCallback& callback)
{
    auto item = make_intrusive<mlMenuItem>();
    if (!item->initWithNormalImage(normalImage, selectedImage, disabledImage, text, font, callback))
        item.reset(nullptr);
    return item;
}

IntrusivePtr<mlMenuItem> mlMenuItem::create(const std::string& normalImage, const std::string& selectedImage,
                                            const std::string& disabledImage, const MenuCallback& callback)
{
    return create(normalImage, selectedImage, disabledImage, std::string(), std::string(), callback);
}

IntrusivePtr<mlMenuItem> mlMenuItem::create(const std::string& normalImage, const std::string& selectedImage,
                                            const MenuCallback& callback)
{
    return create(normalImage, selectedImage, std::string(), std::string(), std::string(), callback);
}

IntrusivePtr<mlMenuItem> mlMenuItem::create(const std::string& normalImage, const MenuCallback& callback)
{
    return create(normalImage, std::string(), std::string(), std::string(), std::string(), callback);
}

mlMenuItem::mlMenuItem() = default;

mlMenuItem::~mlMenuItem() = default;

bool mlMenuItem::init()
{
    return eng::MenuItemSprite::init() && NodeExt::init();
}

bool mlMenuItem::initWithNormalImage(const std::string& normalImage, const std::string& selectedImage,
                                     const std::string& disabledImage, const std::string& text,
                                     const std::string& font, const MenuCallback& callback)
{
    if (!init()) return false;
    setCallback(callback);
    setImageNormal(normalImage);
    setImageSelected(selectedImage);
    setImageDisabled(disabledImage);
    if (!font.empty()) setFont(font);
    if (!text.empty()) setText(text);
    return true;
}

// The rectangle is in the parent's coordinates and follows the normal image whichever image is
// showing. At position (100, 50) with an 80 by 40 image anchored at its middle it starts at (60,
// 30). Without a normal image the item's own size and anchor are used.
eng::Rect mlMenuItem::rect() const
{
    const eng::Node* normal = getNormalImage();
    const eng::Size size = normal ? normal->getContentSize() : getContentSize();
    const eng::Vec2 anchor = normal ? normal->getAnchorPoint() : getAnchorPoint();
    const eng::Vec2& position = getPosition();
    return eng::Rect(position.x - size.width * anchor.x, position.y - size.height * anchor.y, size.width,
                     size.height);
}

void mlMenuItem::activate()
{
    if (!isEnabled()) return;
    on_click(this);
}

void mlMenuItem::selected()
{
    eng::MenuItemSprite::selected();
    if (!runEvent("selected") && _useScaleEffect) runPressAnimation(0.8f, 0.3f);
    observerSelected.pushevent();
}

void mlMenuItem::unselected()
{
    eng::MenuItemSprite::unselected();
    if (!runEvent("unselected") && _useScaleEffect) runPressAnimation(1.0f, 0.2f);
    observerUnselected.pushevent();
}

void mlMenuItem::setEnabled(bool enabled)
{
    if (enabled != isEnabled()) eng::MenuItemSprite::setEnabled(enabled);
}

void mlMenuItem::setCallback(const MenuCallback& callback)
{
    eng::MenuItemSprite::setCallback(callback);
}

void mlMenuItem::runPressAnimation(float scale, float duration)
{
    auto* prototype = eng::EaseIn::create(eng::ScaleTo::create(duration, scale), 2.f);
    prototype->setTag(kPressActionTag);
    for (eng::Node* img : {getNormalImage(), getSelectedImage()})
    {
        if (!img) continue;
        // A new press replaces the one still running.
        img->stopActionByTag(kPressActionTag);
        img->runAction(prototype->clone());
    }
}

void mlMenuItem::on_click(eng::Ref*)
{
    // The callback or an event may remove the item.
    IntrusivePtr<mlMenuItem> keep(this);
    if (!_sound.empty()) AudioEngine::shared()->playEffect(_sound);
    if (MenuCallback callback = getCallback())
    {
        if (_delayOnActivate == 0.f)
            callback(this);
        else
            runAction(eng::Sequence::create(eng::DelayTime::create(_delayOnActivate),
                                            eng::CallFunc::create([this, callback] { callback(this); })));
    }
    runEvent("activated");
    observerActivated.pushevent();
}

eng::Node* mlMenuItem::image(Slot slot) const
{
    switch (slot)
    {
    case Slot::Normal:
        return getNormalImage();
    case Slot::Selected:
        return getSelectedImage();
    case Slot::Disabled:
        return getDisabledImage();
    }
    return nullptr;
}

IntrusivePtr<Text>& mlMenuItem::label(Slot slot)
{
    switch (slot)
    {
    case Slot::Selected:
        return _labelSelected;
    case Slot::Disabled:
        return _labelDisabled;
    case Slot::Normal:
        break;
    }
    return _labelNormal;
}

void mlMenuItem::setImage(Slot slot, const std::string& name)
{
    std::string& current = slot == Slot::Normal     ? _imageNormal
                           : slot == Slot::Selected ? _imageSelected
                                                    : _imageDisabled;
    if (name == current) return;
    current = name;

    IntrusivePtr<eng::Node> old(image(slot));
    IntrusivePtr<eng::Sprite> fresh;
    if (!name.empty()) fresh = imageSprite(name, slotName(static_cast<int>(slot)));
    if (fresh)
    {
        fresh->setName(slotName(static_cast<int>(slot)));
        // The label and anything else put into the old image carry over.
        moveChildren(old.ptr(), fresh.ptr());
    }
    else
        label(slot).reset(nullptr); // it goes with the old image

    switch (slot)
    {
    case Slot::Normal:
        setNormalImage(fresh.ptr());
        break;
    case Slot::Selected:
        setSelectedImage(fresh.ptr());
        break;
    case Slot::Disabled:
        setDisabledImage(fresh.ptr());
        break;
    }
    locateImages();
    // A new image gets its label too, or the caption would vanish while the item shows that image.
    if (!_text.empty()) rebuildLabels();
}

// The three image setters locate all images again, because a new normal image can move the centre
// the others share.
void mlMenuItem::setNormalImage(eng::Node* img)
{
    eng::MenuItemSprite::setNormalImage(img);
    locateImages();
}

void mlMenuItem::setSelectedImage(eng::Node* img)
{
    eng::MenuItemSprite::setSelectedImage(img);
    locateImages();
}

void mlMenuItem::setDisabledImage(eng::Node* img)
{
    eng::MenuItemSprite::setDisabledImage(img);
    locateImages();
}

void mlMenuItem::setImageNormal(const std::string& name)
{
    setImage(Slot::Normal, name);
}
void mlMenuItem::setImageSelected(const std::string& name)
{
    setImage(Slot::Selected, name);
}
void mlMenuItem::setImageDisabled(const std::string& name)
{
    setImage(Slot::Disabled, name);
}

void mlMenuItem::locateImages()
{
    eng::Node* normal = getNormalImage();
    const eng::Size size = normal ? normal->getContentSize() : getContentSize();
    const eng::Vec2 centre(size.width / 2.f, size.height / 2.f);
    for (eng::Node* img : {getNormalImage(), getSelectedImage(), getDisabledImage()})
    {
        if (!img) continue;
        img->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        img->setPosition(centre);
        img->setCascadeColorEnabled(true);
        img->setCascadeOpacityEnabled(true);
    }
}

void mlMenuItem::setLabel(Slot slot, Text* text)
{
    eng::Node* img = image(slot);
    ENG_ASSERT_MSG(img, "parent");
    IntrusivePtr<Text>& field = label(slot);
    if (field && field.ptr() != text && field->getParent() == img) field->removeFromParent();
    field = text;
    if (!text) return;
    text->setName("text");
    if (text->getParent() != img)
    {
        IntrusivePtr<Text> keep(text);
        if (text->getParent()) text->removeFromParent();
        img->addChild(text);
    }
}

void mlMenuItem::setLabelNormal(Text* text)
{
    setLabel(Slot::Normal, text);
}
void mlMenuItem::setLabelSelected(Text* text)
{
    setLabel(Slot::Selected, text);
}
void mlMenuItem::setLabelDisabled(Text* text)
{
    setLabel(Slot::Disabled, text);
}

void mlMenuItem::rebuildLabels()
{
    for (Slot slot : {Slot::Normal, Slot::Selected, Slot::Disabled})
    {
        eng::Node* img = image(slot);
        if (!img) continue;
        IntrusivePtr<Text>& field = label(slot);
        // One label per image: the one already there (a moved one included) is reused.
        if (auto* existing = dynamic_cast<Text*>(img->getChildByName("text")))
            field = existing;
        else if (!field || field->getParent() != img)
        {
            field = Text::create();
            field->setName("text");
            img->addChild(field.ptr());
        }
        Text* text = field.ptr();
        ENG_ASSERT_MSG(text->getParent(), "parent");
        text->setCascadeColorEnabled(true);
        text->setCascadeOpacityEnabled(true);

        Strech strech;
        strech.boxsize = img->getContentSize() * 0.8f;
        strech.mode = Strech::Mode::min;
        text->setStretch(strech);

        if (!_font.empty())
            text->setBMFontFilePath(_font);
        else if (!_fontTTF.empty())
        {
            if (_systemFontSize != kFontSizeNotSet) text->setFontSize(static_cast<float>(_systemFontSize));
            text->setTTFFontName(_fontTTF);
        }
        else if (!_systemFontName.empty())
        {
            if (_systemFontSize != kFontSizeNotSet) text->setFontSize(static_cast<float>(_systemFontSize));
            text->setSystemFontName(_systemFontName);
        }
        text->setString(_text);
        if (text->getPosition() == eng::Vec2::ZERO)
        {
            const eng::Size& size = img->getContentSize();
            text->setPosition(eng::Vec2(size.width / 2.f, size.height / 2.f));
        }
        text->setVisible(!_text.empty());
    }
}

void mlMenuItem::setText(const std::string& text)
{
    _text = text;
    rebuildLabels();
}

void mlMenuItem::setFont(const std::string& font)
{
    if (font.find(".ttf") != std::string::npos)
    {
        // The bitmap name has to go, because rebuildLabels() would prefer it to the TTF file.
        _font.clear();
        _fontTTF = font;
    }
    else if (font.empty() || font.find(".fnt") != std::string::npos)
        _font = font;
    else
    {
        _font.clear();
        _systemFontName = font;
    }
    rebuildLabels();
}

void mlMenuItem::setTtfFontName(const std::string& file)
{
    _fontTTF = file;
    rebuildLabels();
}

void mlMenuItem::setSystemFontName(const std::string& name)
{
    _systemFontName = name;
    rebuildLabels();
}

void mlMenuItem::setSystemFontSize(int size)
{
    // Bitmap fonts ignore this size; it takes effect once a TTF or system font is in use.
    _systemFontSize = size;
    rebuildLabels();
}

bool mlMenuItem::setProperty(int id, const std::string& value)
{
    switch (id)
    {
    case xmlLoader::kImageNormal:
        setImageNormal(value);
        return true;
    case xmlLoader::kImageSelected:
        setImageSelected(value);
        return true;
    case xmlLoader::kImageDisabled:
        setImageDisabled(value);
        return true;
    case xmlLoader::kText:
        setText(macros::parse(Language::shared()->string(value)));
        return true;
    case xmlLoader::kFont:
        setFont(value);
        return true;
    case xmlLoader::kFontTTF:
        setTtfFontName(value);
        return true;
    case xmlLoader::kFontSize:
        setSystemFontSize(strToInt(value));
        return true;
    case xmlLoader::kScaleEffect:
        useScaleEffect(strToBool(value));
        return true;
    case xmlLoader::kSound:
        setSound(value);
        return true;
    default:
        return NodeExt::setProperty(id, value);
    }
}
