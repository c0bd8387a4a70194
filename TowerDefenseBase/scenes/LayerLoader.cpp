/*
 * Works through a queue of textures with one request out at a time. loadCurrentTexture asks for
 * the entry at _index, onTextureLoaded moves _index on and asks for the next, and update drives
 * the bar, the reports, the stall check and the finish. The request serial and the _requesting
 * flag make sure that one entry advances the queue once, even when a request is repeated. A loader
 * created with an empty queue should be filled before its first update, since with no minimal
 * duration that update already finishes it.
 */
#include "TowerDefenseBase/scenes/LayerLoader.h"

#include "TowerDefenseBase/scenes/GameServices.h"
#include "TowerDefenseBase/scenes/SceneUtilities.h"
#include "ml/ImageManager.h"
#include "ml/common.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/ProgressTimer.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

#include <algorithm>

namespace
{

bool endsWith(const std::string& text, const std::string& suffix)
{
    // The length test must come first: the sizes are unsigned, so the subtraction would wrap round
    // for a text shorter than the suffix.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

IntrusivePtr<LayerLoader> LayerLoader::create(const std::vector<std::string>& textures,
                                              std::function<void()> onFinished, bool reportProgress)
{
    auto loader = make_intrusive<LayerLoader>();
    if (!loader->init(textures, std::move(onFinished), reportProgress)) loader.reset(nullptr);
    return loader;
}

// The token holds this loader's address. Callbacks keep a weak reference to it, so a pending
// request does not prolong the loader's life.
LayerLoader::LayerLoader() : _self(std::make_shared<LayerLoader*>(this)) {}

LayerLoader::~LayerLoader()
{
    *_self = nullptr;
}

bool LayerLoader::init(const std::vector<std::string>& textures, std::function<void()> onFinished,
                       bool reportProgress)
{
    if (!LayerExt::init()) return false;
    _onFinished = std::move(onFinished);
    _reportProgress = reportProgress;
    for (const auto& path : textures)
        addTexture(path, path);

    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    // Centred horizontally at a third of the height: a visible area of 960 by 640 puts the loader
    // at 480 and about 213.
    setPosition(visible.width / 2, visible.height / 3);

    // The bar's nodes are built and named before load(kLayout), so they already exist when the
    // layout is read.
    eng::Node* bar = eng::Node::create();
    bar->setName("barnode");
    bar->setPosition(strToPoint("frame:0x-0.1"));
    addChild(bar);

    _background = SceneUtilities::spriteOrPlaceholder("images/maings/progbar1.png", "LayerLoader");
    _background->setName("bg");
    bar->addChild(_background.ptr());

    IntrusivePtr<eng::Sprite> fill =
        SceneUtilities::spriteOrPlaceholder("images/maings/progbar2.png", "LayerLoader");
    _timer = eng::ProgressTimer::create(fill.ptr());
    _timer->setName("timer");
    _timer->setType(eng::ProgressTimer::Type::BAR);
    // With the midpoint at the left edge and change along x alone, the bar grows from left to
    // right at full height.
    _timer->setMidpoint(eng::Vec2(0.f, 0.5f));
    _timer->setBarChangeRate(eng::Vec2(1.f, 0.f));
    _timer->setPercentage(0.f);
    bar->addChild(_timer.ptr(), 1);

    load(kLayout);

    scheduleUpdate();
    // Does nothing when the list was empty; whoever queues atlases afterwards has to call
    // loadCurrentTexture again.
    loadCurrentTexture();
    return true;
}

void LayerLoader::addTexture(const std::string& name, const std::string& path)
{
    // An empty path is dropped, as it would take a place in the queue with nothing to load.
    if (path.empty()) return;
    _textures.emplace_back(name.empty() ? path : name, path);
}

void LayerLoader::addPlists(const std::vector<Atlas>& atlases)
{
    for (const auto& [file, atlasName] : atlases)
    {
        if (file.empty()) continue;
        const std::string name = atlasName.empty() ? file : atlasName;
        _atlases.emplace_back(file, name);
        // Kept in step with _atlases: the same index in both vectors describes the same atlas.
        _atlasRegistered.push_back(false);
        // Cuts the six characters of ".plist": "units/orc.plist" queues "units/orc.png". The
        // texture carries the atlas name, by which registerAtlases finds the atlas when it
        // arrives.
        if (endsWith(file, ".plist")) addTexture(name, file.substr(0, file.size() - 6) + ".png");
    }
}

void LayerLoader::loadCurrentTexture()
{
    if (_requesting || _finished || _index >= _textures.size()) return;
    // Flag and serial are set before the call, so an answer delivered from inside addImageAsync
    // already finds them correct.
    _requesting = true;
    const unsigned serial = ++_requestSerial;
    std::weak_ptr<LayerLoader*> self = _self;
    eng::TextureCache::getInstance()->addImageAsync(_textures[_index].second,
                                                    [self, serial](eng::Texture2D* texture)
                                                    {
                                                        auto alive = self.lock();
                                                        if (!alive || !*alive) return;
                                                        LayerLoader* loader = *alive;
                                                        // An answer to a replaced request is dropped: if
                                                        // request 3 stalled and 4 took its place, a late
                                                        // answer to 3 must not move _index a second time.
                                                        if (serial != loader->_requestSerial) return;
                                                        loader->onTextureLoaded(texture);
                                                    });
}

void LayerLoader::onTextureLoaded(eng::Texture2D* texture)
{
    if (_index >= _textures.size()) return;
    // A file that cannot be loaded was logged by the cache; the loader goes past it.
    _requesting = false;
    _stallTimer = 0.f;
    const std::string name = _textures[_index].first;
    ++_index;
    // A null texture still moves the queue on but registers nothing here; checkFinished later
    // hands any atlas still unregistered to load_plist.
    if (texture) registerAtlases(name);
    loadCurrentTexture();
}

void LayerLoader::registerAtlases(const std::string& name)
{
    // Several atlases may share one name, so the scan does not stop at the first match; the flag
    // keeps each from being registered twice.
    for (size_t i = 0; i < _atlases.size(); ++i)
        if (!_atlasRegistered[i] && _atlases[i].second == name)
        {
            _atlasRegistered[i] = true;
            ImageManager::shared()->load_plist(_atlases[i].first, _atlases[i].second);
        }
}

float LayerLoader::getLoadingPercent() const
{
    // Nothing queued counts as done, rather than a division by zero.
    float ratio =
        _textures.empty() ? 1.f : static_cast<float>(_index + 1) / static_cast<float>(_textures.size());
    // With four textures, one of them in, the ratio is 2/4; a minimal duration of 2 s with 0.5 s
    // elapsed lowers it to 0.25, so 25 is returned. Once all four are in, the count part alone
    // gives 125, which is why update caps the value at 100.
    if (_minimalDuration > 0.f) ratio = std::min(ratio, _elapsed / _minimalDuration);
    return ratio * 100.f;
}

void LayerLoader::checkFinished()
{
    if (_finished || _index < _textures.size()) return;
    if (_minimalDuration > 0.f && _elapsed < _minimalDuration) return;
    // Set before the callback runs, so a nested call cannot finish a second time.
    _finished = true;
    unscheduleUpdate();
    // Atlases whose file is not a ".plist" had no texture of their own to wait for.
    for (size_t i = 0; i < _atlases.size(); ++i)
        if (!_atlasRegistered[i])
        {
            _atlasRegistered[i] = true;
            ImageManager::shared()->load_plist(_atlases[i].first, _atlases[i].second);
        }
    eng::TextureCache::getInstance()->setDefaultPixelFormat(eng::Texture2D::PixelFormat::RGBA8888);
    // The callback often removes this loader; keep it alive until the call returns.
    IntrusivePtr<LayerLoader> keep(this);
    // The callback is moved to a local first, so it stays intact while it runs even if it changes
    // the loader; the member is then cleared explicitly because a moved-from function has no
    // defined content.
    std::function<void()> callback = std::move(_onFinished);
    _onFinished = nullptr;
    if (callback) callback();
}

void LayerLoader::update(float dt)
{
    if (_finished) return;
    // checkFinished may run a callback that releases the loader, and the lines after it still read
    // members.
    IntrusivePtr<LayerLoader> keep(this);
    _elapsed += dt;
    checkFinished();
    if (_timer) _timer->setPercentage(std::min(100.f, getLoadingPercent()));
    if (_finished) return;

    if (_reportProgress)
    {
        _reportTimer += dt;
        if (_reportTimer >= kReportInterval)
        {
            _reportTimer = 0.f;
            servicesOf(this).reportLoadingProgress(static_cast<int>(std::min(100.f, getLoadingPercent())));
        }
    }

    if (_index < _textures.size())
    {
        // Counts time since the last arrival or retry, and runs only while entries remain.
        _stallTimer += dt;
        if (_stallTimer > kStallTimeout)
        {
            _stallTimer = 0.f;
            const std::string& path = _textures[_index].second;
            auto* cache = eng::TextureCache::getInstance();
            // Drop the request and make it again; a texture that reached the cache meanwhile counts as
            // arrived.
            _requesting = false;
            // Makes the outstanding answer stale before the cached texture is accepted directly;
            // otherwise that answer could advance the queue past a texture that has not loaded.
            ++_requestSerial;
            if (eng::Texture2D* cached = cache->getTextureForKey(path))
                onTextureLoaded(cached);
            else
                loadCurrentTexture();
        }
    }
}
