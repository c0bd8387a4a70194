#pragma once
// Menu items: nodes a Menu can select and activate.
//
// MenuItem: anchor (0.5, 0.5), enabled, not selected, cascading colour and opacity on (dimming an item dims
// all of its images and labels). activate() runs the callback, with the item as sender, only when the item is
// enabled. MenuItemSprite: normal, selected and disabled images (any nodes) held as children, each placed
// with anchor (0, 0) at (0, 0); the item's content size is the normal image's. Visibility rule: the normal
// image shows unless the item is selected and has a selected image, or is disabled and has a disabled image;
// then that image shows. MenuItemImage: the same with images made from files. MenuItemLabel: a text button;
// selecting it scales it by 1.2 at once, disabling it tints the label grey.

#include "engine/Node.h"

#include <functional>
#include <string>

namespace eng
{

class Label;
class SpriteFrame;

using MenuCallback = std::function<void(Ref* sender)>;

class MenuItem : public Node
{
public:
    static MenuItem* create(const MenuCallback& callback = nullptr);
    ~MenuItem() override;

    // Runs the callback with this item as sender, only while enabled.
    virtual void activate();
    virtual void selected();
    virtual void unselected();
    // Tolerates the current value.
    virtual void setEnabled(bool enabled);
    virtual bool isEnabled() const { return _enabled; }
    virtual bool isSelected() const { return _selected; }
    // The item's box in its parent's space, unscaled: (position − size × anchor, size).
    virtual Rect rect() const;

    virtual void setCallback(const MenuCallback& callback) { _callback = callback; }
    const MenuCallback& getCallback() const { return _callback; }

protected:
    MenuItem();
    bool initWithCallback(const MenuCallback& callback);

    bool _enabled = true;
    bool _selected = false;
    MenuCallback _callback;
};

class MenuItemSprite : public MenuItem
{
public:
    static MenuItemSprite* create(Node* normalImage, Node* selectedImage, Node* disabledImage = nullptr,
                                  const MenuCallback& callback = nullptr);
    static MenuItemSprite* create(Node* normalImage, Node* selectedImage, const MenuCallback& callback)
    {
        return create(normalImage, selectedImage, nullptr, callback);
    }

    // Each setter removes the old image (with clean-up) and adds the new one; null removes the image.
    virtual void setNormalImage(Node* image);
    virtual void setSelectedImage(Node* image);
    virtual void setDisabledImage(Node* image);
    Node* getNormalImage() const { return _normalImage; }
    Node* getSelectedImage() const { return _selectedImage; }
    Node* getDisabledImage() const { return _disabledImage; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    // Applies the visibility rule.
    virtual void updateImagesVisibility();

protected:
    MenuItemSprite() = default;
    bool initWithImages(Node* normal, Node* selected, Node* disabled, const MenuCallback& callback);
    void replaceImage(Node*& slot, Node* image);

    Node* _normalImage = nullptr;
    Node* _selectedImage = nullptr;
    Node* _disabledImage = nullptr;
};

class MenuItemImage : public MenuItemSprite
{
public:
    static MenuItemImage* create();
    // A missing file is logged and leaves that image out; empty names mean no image.
    static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile,
                                 const std::string& disabledFile = "",
                                 const MenuCallback& callback = nullptr);
    static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile,
                                 const MenuCallback& callback)
    {
        return create(normalFile, selectedFile, "", callback);
    }

    void setNormalSpriteFrame(SpriteFrame* frame);
    void setSelectedSpriteFrame(SpriteFrame* frame);
    void setDisabledSpriteFrame(SpriteFrame* frame);

protected:
    MenuItemImage() = default;
};

class MenuItemLabel : public MenuItem
{
public:
    // `label` is any node; a Label gets its string and colour handled by the item.
    static MenuItemLabel* create(Node* label, const MenuCallback& callback = nullptr);

    void setLabel(Node* label);
    Node* getLabel() const { return _label; }
    // Sets the text of a Label and refits the item to it.
    void setString(const std::string& text);
    std::string getString() const;
    void setDisabledColor(const Color3B& color) { _disabledColor = color; }
    const Color3B& getDisabledColor() const { return _disabledColor; }
    // Refits the item's content size to the label (after the label changed behind the item's back).
    void refitToLabel();

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    MenuItemLabel() = default;

    Node* _label = nullptr;
    Color3B _colorBackup = Color3B::WHITE;
    Color3B _disabledColor{126, 126, 126};
    float _originalScaleX = 1.f, _originalScaleY = 1.f;
};

} // namespace eng
