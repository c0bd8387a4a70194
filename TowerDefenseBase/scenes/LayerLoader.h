#pragma once
// The texture preloader with its progress bar: textures are asked from the engine's asynchronous cache one at
// a time; when one arrives the atlases made from it are registered with the image manager and the next is
// asked. The bar shows getLoadingPercent() every frame; when every texture is in (and a minimal duration, if
// any, has passed) updates stop and the finish callback runs once.

#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace eng
{
class Node;
class ProgressTimer;
class Sprite;
class Texture2D;
} // namespace eng

class LayerLoader : public LayerExt
{
public:
    static constexpr const char* kLayout = "ini/loadprogress.xml";
    // Seconds without progress after which the current request is made again.
    static constexpr float kStallTimeout = 1.0f;
    // Seconds between two progress reports.
    static constexpr float kReportInterval = 0.5f;

    // (name, texture path): the name is the atlas name for atlas textures, else the path itself.
    using Texture = std::pair<std::string, std::string>;
    // (atlas file, atlas name).
    using Atlas = std::pair<std::string, std::string>;

    // Builds the loader with the texture paths and starts it. A loader that reports tells the percentage (at
    // most 100) to the services of the scene it is in (the online connector).
    static IntrusivePtr<LayerLoader> create(const std::vector<std::string>& textures,
                                            std::function<void()> onFinished, bool reportProgress = false);
    LayerLoader();
    ~LayerLoader() override;

    bool init(const std::vector<std::string>& textures, std::function<void()> onFinished,
              bool reportProgress);
    using LayerExt::init;

    // For each atlas: an empty name stands for the file; a ".plist" file queues the ".png" of the same stem
    // under the atlas name.
    void addPlists(const std::vector<Atlas>& atlases);
    void addTexture(const std::string& name, const std::string& path);
    // Asks for the texture at the current index (nothing when one is already asked for or all are in).
    void loadCurrentTexture();
    void setMinimalLoadingDuration(float seconds) { _minimalDuration = seconds; }
    float getMinimalLoadingDuration() const { return _minimalDuration; }
    // (index + 1) / count, limited by elapsed / minimal duration when one is set, × 100; 100 with nothing
    // queued.
    float getLoadingPercent() const;

    void update(float dt) override;

    bool isFinished() const { return _finished; }
    size_t getLoadedCount() const { return _index; }
    size_t getTextureCount() const { return _textures.size(); }
    eng::ProgressTimer* getProgressTimer() const { return _timer.ptr(); }

private:
    void onTextureLoaded(eng::Texture2D* texture);
    void checkFinished();
    void registerAtlases(const std::string& name);

    std::vector<Texture> _textures;
    std::vector<Atlas> _atlases;
    std::vector<bool> _atlasRegistered;
    size_t _index = 0;
    float _minimalDuration = -1.f;
    float _elapsed = 0.f;
    float _reportTimer = 0.f;
    bool _reportProgress = false;
    std::function<void()> _onFinished;
    IntrusivePtr<eng::Sprite> _background;
    IntrusivePtr<eng::ProgressTimer> _timer;
    bool _finished = false;
    float _stallTimer = 0.f;

    // The request in flight: its serial (answers to older requests are ignored) and whether one is out.
    unsigned _requestSerial = 0;
    bool _requesting = false;
    // Answers may arrive after the loader is gone; they check this token first.
    std::shared_ptr<LayerLoader*> _self;
};
