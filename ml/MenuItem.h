#pragma once
// The framework's button ("menuitem"): an image menu item with the node extension.
//
// Images are given by name, as the image manager knows them (a registered sprite frame, else an image file);
// each is centred on the normal image and named "normal", "selected" or "disabled". A name that gives no
// image is logged and the item goes without that image. A text puts a label named "text" in every image,
// fitted into 80 % of that image. Pressing runs the layout's "selected"/"unselected" events, or, without
// them, a short press animation of the images. A click plays the item's sound, runs the callback (at once or
// after the activation delay) and then the layout's "activated" event.
//
// Layout properties (imageN/S/D, text, font, fontttf, fontsize, scale_effect, sound) are taken by
// setProperty; a subclass that overrides setProperty passes the ids it does not know on to
// mlMenuItem::setProperty.

#include "ml/IntrusivePtr.h"
#include "ml/NodeExt.h"
#include "ml/ObServer.h"

#include "engine/MenuItem.h"

#include <string>

class Text;

class mlMenuItem : public eng::MenuItemSprite, public NodeExt
{
public:
    // Tag of the press animation on the images.
    static constexpr int kPressActionTag = 291;
    static constexpr int kFontSizeNotSet = -1;

    static IntrusivePtr<mlMenuItem> create();
    static IntrusivePtr<mlMenuItem> create(const std::string& normalImage, const std::string& selectedImage,
                                           const std::string& disabledImage, const std::string& text,
                                           const std::string& font, const MenuCallback& callback = nullptr);
    static IntrusivePtr<mlMenuItem> create(const std::string& normalImage, const std::string& selectedImage,
                                           const std::string& disabledImage, const MenuCallback& callback);
    static IntrusivePtr<mlMenuItem> create(const std::string& normalImage, const std::string& selectedImage,
                                           const MenuCallback& callback);
    static IntrusivePtr<mlMenuItem> create(const std::string& normalImage, const MenuCallback& callback);

    mlMenuItem();
    ~mlMenuItem() override;
    bool init() override;
    bool initWithNormalImage(const std::string& normalImage, const std::string& selectedImage,
                             const std::string& disabledImage, const std::string& text,
                             const std::string& font, const MenuCallback& callback);
    eng::Node* as_node_pointer() override { return this; }

    // The touch box in the parent's space: the normal image's box around the item's position.
    eng::Rect rect() const override;
    // Routes an enabled item's activation to on_click.
    void activate() override;
    void selected() override;
    void unselected() override;
    // Changes the state only when it differs.
    void setEnabled(bool enabled) override;
    void setCallback(const MenuCallback& callback) override;
    // Centres every image on the normal image (anchor (0.5, 0.5)) with cascading colour and opacity.
    virtual void locateImages();
    virtual void on_click(eng::Ref* sender);
    virtual const std::string& getImageNormal() const { return _imageNormal; }
    virtual const std::string& getImageSelected() const { return _imageSelected; }
    virtual const std::string& getImageDisabled() const { return _imageDisabled; }
    virtual float getDelayOnActivate() const { return _delayOnActivate; }
    virtual void setDelayOnActivate(float seconds) { _delayOnActivate = seconds; }
    virtual Text* getLabelNormal() const { return _labelNormal.ptr(); }
    // Puts the label into its image as the image's "text" (the image must exist).
    virtual void setLabelNormal(Text* label);
    virtual Text* getLabelSelected() const { return _labelSelected.ptr(); }
    virtual void setLabelSelected(Text* label);
    virtual Text* getLabelDisabled() const { return _labelDisabled.ptr(); }
    virtual void setLabelDisabled(Text* label);

    // Images given as nodes are placed like named ones.
    void setNormalImage(eng::Node* image) override;
    void setSelectedImage(eng::Node* image) override;
    void setDisabledImage(eng::Node* image) override;

    // The same name again does nothing; an empty name removes the image.
    void setImageNormal(const std::string& name);
    void setImageSelected(const std::string& name);
    void setImageDisabled(const std::string& name);

    // Each rebuilds the labels. setFont takes a bitmap font file; a ".ttf" file or another name given there
    // goes to the TrueType or system font instead, as in layouts.
    void setText(const std::string& text);
    void setFont(const std::string& font);
    void setTtfFontName(const std::string& file);
    void setSystemFontName(const std::string& name);
    void setSystemFontSize(int size);
    const std::string& getText() const { return _text; }
    const std::string& getFont() const { return _font; }
    const std::string& getTtfFontName() const { return _fontTTF; }
    const std::string& getSystemFontName() const { return _systemFontName; }
    int getSystemFontSize() const { return _systemFontSize; }

    // Empty: no click sound.
    void setSound(const std::string& name) { _sound = name; }
    const std::string& getSound() const { return _sound; }
    void useScaleEffect(bool on) { _useScaleEffect = on; }
    bool isScaleEffectUsed() const { return _useScaleEffect; }

    bool setProperty(int id, const std::string& value) override;
    using NodeExt::setProperty;

    ObServer<mlMenuItem, void()> observerSelected;
    ObServer<mlMenuItem, void()> observerUnselected;
    ObServer<mlMenuItem, void()> observerActivated;

protected:
    enum class Slot
    {
        Normal,
        Selected,
        Disabled,
    };

    void setImage(Slot slot, const std::string& name);
    eng::Node* image(Slot slot) const;
    IntrusivePtr<Text>& label(Slot slot);
    void setLabel(Slot slot, Text* label);
    void rebuildLabels();
    void runPressAnimation(float scale, float duration);

    std::string _imageNormal;
    std::string _imageSelected;
    std::string _imageDisabled;
    std::string _font;
    std::string _fontTTF;
    std::string _systemFontName;
    std::string _text;
    std::string _sound = "##sound_button##";
    int _systemFontSize = kFontSizeNotSet;
    bool _useScaleEffect = true;
    float _delayOnActivate = 0.f;
    IntrusivePtr<Text> _labelNormal;
    IntrusivePtr<Text> _labelSelected;
    IntrusivePtr<Text> _labelDisabled;
};
