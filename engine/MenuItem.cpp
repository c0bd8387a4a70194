/*
 * Gives menu items their callback, their selected and enabled states, and the looks that go with
 * them. A menu drives an item through selected(), unselected() and activate(); the subclasses
 * override the state calls, let the base store the flag, and update what is drawn. Image items
 * switch visibility among up to three children, while label items change their own scale and the
 * label's colour. The image and label members are plain pointers to children; the child list holds
 * the counts.
 */
#include "engine/MenuItem.h"

#include "engine/Diagnostics.h"
#include "engine/Label.h"
#include "engine/Sprite.h"

namespace eng
{

// --- MenuItem ---

MenuItem::MenuItem()
{
    _anchorPoint = Vec2(0.5f, 0.5f);
    _cascadeColorEnabled = true;
    _cascadeOpacityEnabled = true;
}

MenuItem::~MenuItem() = default;

MenuItem* MenuItem::create(const MenuCallback& callback)
{
    auto* item = new MenuItem();
    item->initWithCallback(callback);
    return autoreleased(item);
}

bool MenuItem::initWithCallback(const MenuCallback& callback)
{
    _callback = callback;
    return init();
}

void MenuItem::activate()
{
    if (!_enabled || !_callback) return;
    // The callback may remove the item (or replace itself); both must outlive the call.
    MenuCallback callback = _callback;
    retain();
    callback(this);
    release();
}

void MenuItem::selected()
{
    _selected = true;
}

void MenuItem::unselected()
{
    _selected = false;
}

void MenuItem::setEnabled(bool enabled)
{
    _enabled = enabled;
}

// Position (100, 50), size 40 x 20 and anchor (0.5, 0.5) give (80, 40, 40, 20). getBoundingBox()
// differs, as it goes through the transform and so includes scale and rotation.
Rect MenuItem::rect() const
{
    return Rect(_position.x - _contentSize.width * _anchorPoint.x,
                _position.y - _contentSize.height * _anchorPoint.y, _contentSize.width, _contentSize.height);
}

// --- MenuItemSprite ---

MenuItemSprite* MenuItemSprite::create(Node* normalImage, Node* selectedImage, Node* disabledImage,
                                       const MenuCallback& callback)
{
    auto* item = new MenuItemSprite();
    item->initWithImages(normalImage, selectedImage, disabledImage, callback);
    return autoreleased(item);
}

bool MenuItemSprite::initWithImages(Node* normal, Node* selected, Node* disabled,
                                    const MenuCallback& callback)
{
    initWithCallback(callback);
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

// Swaps the child held in one slot. addChild() asserts that the new image has no parent, so one
// node cannot fill two slots.
void MenuItemSprite::replaceImage(Node*& slot, Node* image)
{
    if (image == slot) return;
    if (Node* old = slot)
    {
        // The slot is cleared first, so callbacks run by the removal do not find the outgoing
        // image in it.
        slot = nullptr;
        Node::removeChild(old, true);
    }
    if (image)
    {
        addChild(image);
        image->setAnchorPoint(Vec2(0.f, 0.f));
        image->setPosition(Vec2(0.f, 0.f));
    }
    slot = image;
}

void MenuItemSprite::setNormalImage(Node* image)
{
    replaceImage(_normalImage, image);
    // Only the normal image sets the size, so the touch area stays the same when another image is
    // shown.
    setContentSize(_normalImage ? _normalImage->getContentSize() : Size::ZERO);
    updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image)
{
    replaceImage(_selectedImage, image);
    updateImagesVisibility();
}

void MenuItemSprite::setDisabledImage(Node* image)
{
    replaceImage(_disabledImage, image);
    updateImagesVisibility();
}

void MenuItemSprite::selected()
{
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected()
{
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool enabled)
{
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

// The slots hold no count of their own, so a slot is cleared before the removal can free its
// image; otherwise updateImagesVisibility() would use a dead pointer. The content size is left as
// it was.
void MenuItemSprite::removeChild(Node* child, bool cleanup)
{
    if (child && child == _normalImage) _normalImage = nullptr;
    if (child && child == _selectedImage) _selectedImage = nullptr;
    if (child && child == _disabledImage) _disabledImage = nullptr;
    MenuItem::removeChild(child, cleanup);
}

void MenuItemSprite::removeAllChildrenWithCleanup(bool cleanup)
{
    // Removal here does not pass through removeChild(), so the slots need clearing in this path
    // too.
    _normalImage = _selectedImage = _disabledImage = nullptr;
    MenuItem::removeAllChildrenWithCleanup(cleanup);
}

// Picks one image and hides the others. Selection counts only while enabled, so a selected item
// that is then disabled, with no disabled image, goes from its selected image back to the normal
// one.
void MenuItemSprite::updateImagesVisibility()
{
    Node* shown = _normalImage;
    if (!_enabled && _disabledImage)
        shown = _disabledImage;
    else if (_enabled && _selected && _selectedImage)
        shown = _selectedImage;
    for (Node* image : {_normalImage, _selectedImage, _disabledImage})
        if (image) image->setVisible(image == shown);
}

// --- MenuItemImage ---

namespace
{
Node* spriteFromFile(const std::string& file, const char* role)
{
    if (file.empty()) return nullptr;
    Sprite* sprite = Sprite::create(file);
    if (!sprite)
        log("MenuItemImage: %s image [%s] could not be loaded; the item goes without it", role, file.c_str());
    return sprite;
}
} // namespace

MenuItemImage* MenuItemImage::create()
{
    auto* item = new MenuItemImage();
    item->initWithImages(nullptr, nullptr, nullptr, nullptr);
    return autoreleased(item);
}

MenuItemImage* MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                     const std::string& disabledFile, const MenuCallback& callback)
{
    auto* item = new MenuItemImage();
    item->initWithImages(spriteFromFile(normalFile, "normal"), spriteFromFile(selectedFile, "selected"),
                         spriteFromFile(disabledFile, "disabled"), callback);
    return autoreleased(item);
}

void MenuItemImage::setNormalSpriteFrame(SpriteFrame* frame)
{
    setNormalImage(frame ? Sprite::createWithSpriteFrame(frame) : nullptr);
}

void MenuItemImage::setSelectedSpriteFrame(SpriteFrame* frame)
{
    setSelectedImage(frame ? Sprite::createWithSpriteFrame(frame) : nullptr);
}

void MenuItemImage::setDisabledSpriteFrame(SpriteFrame* frame)
{
    setDisabledImage(frame ? Sprite::createWithSpriteFrame(frame) : nullptr);
}

// --- MenuItemLabel ---

MenuItemLabel* MenuItemLabel::create(Node* label, const MenuCallback& callback)
{
    auto* item = new MenuItemLabel();
    item->initWithCallback(callback);
    item->setLabel(label);
    return autoreleased(item);
}

void MenuItemLabel::setLabel(Node* label)
{
    if (label == _label) return;
    if (_label) removeChild(_label, true);
    _label = label;
    if (_label)
    {
        addChild(_label);
        _label->setAnchorPoint(Vec2(0.f, 0.f));
        _label->setPosition(Vec2(0.f, 0.f));
        // Read before the disabled tint goes on, so that enabling the item later restores the
        // label's own colour.
        _colorBackup = _label->getColor();
        if (!_enabled) _label->setColor(_disabledColor);
    }
    refitToLabel();
}

void MenuItemLabel::refitToLabel()
{
    setContentSize(_label ? _label->getContentSize() : Size::ZERO);
}

void MenuItemLabel::setString(const std::string& text)
{
    // The cast also fails when there is no label, so a null or non-Label node makes this call do
    // nothing.
    if (auto* label = dynamic_cast<Label*>(_label))
    {
        label->setString(text);
        refitToLabel();
    }
}

std::string MenuItemLabel::getString() const
{
    if (auto* label = dynamic_cast<Label*>(_label)) return label->getString();
    return std::string();
}

void MenuItemLabel::selected()
{
    // Without the second test, a repeated call would save the enlarged scale as the original: 1
    // becomes 1.2, then 1.44, and unselected() would stop at 1.2.
    if (!_enabled || _selected) return;
    MenuItem::selected();
    _originalScaleX = getScaleX();
    _originalScaleY = getScaleY();
    setScale(_originalScaleX * 1.2f, _originalScaleY * 1.2f);
}

void MenuItemLabel::unselected()
{
    // _enabled is not tested, so an item disabled while selected still gets its scale back. A
    // scale set in between is overwritten.
    if (!_selected) return;
    MenuItem::unselected();
    setScale(_originalScaleX, _originalScaleY);
}

void MenuItemLabel::setEnabled(bool enabled)
{
    // Disabling twice would otherwise back up the disabled tint as the label's own colour.
    if (enabled == _enabled) return;
    if (_label)
    {
        if (!enabled)
        {
            _colorBackup = _label->getColor();
            _label->setColor(_disabledColor);
        }
        else
            _label->setColor(_colorBackup);
    }
    MenuItem::setEnabled(enabled);
}

} // namespace eng
