/*
 * Turns relative names into full paths by trying search paths against resource roots, reads whole
 * files, and replaces files through a synced temporary. A lookup goes through a cache of both hits
 * and misses; changing the roots or search paths, or writing a file, purges it. One mutex guards
 * the shared state, and the lookup and directory checks on disk run outside it on copied values.
 * Relative writes go to the writable directory, which is not itself a search location, so a file
 * written there is found by name only if a root and search path lead to it.
 */
#include "engine/FileUtils.h"

#include "engine/Diagnostics.h"
#include "engine/MainQueue.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace eng
{

struct FileUtils::State
{
    // Not recursive: a method holding it must not call another that locks, such as getWritablePath
    // or candidates.
    mutable std::mutex mutex;
    std::vector<std::string> roots; // never empty; roots[0] is the primary root
    // An empty entry stands for the resource root itself, so the default searches the roots
    // directly.
    std::vector<std::string> searchPaths{""};
    std::string writable;
    // Relative name -> the full path found, or "" when there is none.
    std::unordered_map<std::string, std::string> resolved;
    // Goes up with each purge, letting a lookup notice that its disk answer was overtaken.
    unsigned long generation = 0;
    // Shared so that a lookup can keep its observer alive while another thread replaces it.
    std::shared_ptr<const LookupObserver> lookupObserver;
};

namespace
{

// Far above what the content holds; a caller that invents names without end only restarts the cache.
constexpr size_t kMaxCachedLookups = 16384;

std::string withSlash(std::string path)
{
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// Gives a normalised directory ending in a slash, so names can be appended directly. With the
// current directory /app, "data/../res" becomes "/app/res/", and an empty path becomes "/app/".
// The directory need not exist.
std::string absoluteDir(const std::string& path)
{
    std::error_code ec;
    fs::path p = path.empty() ? fs::current_path(ec) : fs::path(path);
    if (p.is_relative())
    {
        fs::path abs = fs::absolute(p, ec);
        if (!ec) p = abs;
    }
    return withSlash(p.lexically_normal().string());
}

std::string defaultWritable()
{
    return absoluteDir("") + "writable/";
}

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates missing parents too. Failure is only logged, so callers carry on with the path and a
// later write reports its own error.
void ensureDirectory(const std::string& dir)
{
    if (isDirectory(dir)) return;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !isDirectory(dir))
        MainQueue::logf("FileUtils: cannot create the writable directory [%s]: %s", dir.c_str(),
                        ec ? ec.message().c_str() : "not a directory");
}

std::string errnoText(int err)
{
    return std::strerror(err);
}

// Writes the bytes to "<target>.tmp", syncs them and renames the file over the target.
bool replaceFile(const std::string& target, const void* data, size_t size, std::string& error)
{
    // The temporary sits beside the target, which keeps the rename within one directory and lets
    // removeInterruptedWrites find it by name.
    const std::string tmp = target + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        error = "cannot create " + tmp + ": " + errnoText(errno);
        return false;
    }
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    // One write may take only part of the data: of 10 bytes, 4 may go out, leaving p advanced by 4
    // and left at 6. With size 0 the loop is skipped, data may be null, and the result is an empty
    // file.
    while (left > 0)
    {
        ssize_t n = ::write(fd, p, left);
        if (n < 0)
        {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR) continue;
            // The text is taken before close and unlink, which may overwrite errno.
            error = "write failed: " + errnoText(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The contents must reach the disk before the rename; otherwise a crash could leave the
    // target's name on incomplete data.
    if (::fsync(fd) != 0)
    {
        error = "sync failed: " + errnoText(errno);
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::close(fd) != 0)
    {
        error = "close failed: " + errnoText(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename swaps the file in one step: a reader opening the target gets the old contents or
    // the new, not a mixture.
    if (::rename(tmp.c_str(), target.c_str()) != 0)
    {
        error = "rename failed: " + errnoText(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable; a directory that cannot be synced is not an error of the write.
    std::string dir = fs::path(target).parent_path().string();
    // A target without a slash has an empty parent path, which means the current directory.
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0)
    {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool readFileBytes(const std::string& path, std::string& out, std::string& error)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
    {
        error = errnoText(errno);
        return false;
    }
    out.clear();
    char buffer[65536];
    size_t n;
    // A count of 0 means either end of file or an error, which ferror tells apart below. On an
    // error, out still holds the bytes read so far.
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        out.append(buffer, n);
    bool failed = std::ferror(f) != 0;
    if (failed) error = "read error";
    std::fclose(f);
    return !failed;
}

} // namespace

FileUtils* FileUtils::getInstance()
{
    // Initialised once even if several threads arrive together, and not deleted here, so it stays
    // usable while other static objects are destroyed at exit.
    static FileUtils* instance = new FileUtils();
    return instance;
}

FileUtils::FileUtils() : _state(new State())
{
    _state->roots = {absoluteDir("")};
    _state->writable = defaultWritable();
}

void FileUtils::resetForTests()
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    _state->roots = {absoluteDir("")};
    _state->searchPaths = {""};
    _state->writable = defaultWritable();
    purgeLocked();
}

void FileUtils::setResourceRoot(const std::string& path)
{
    std::string root = absoluteDir(path);
    std::lock_guard<std::mutex> lock(_state->mutex);
    // Replaces just the primary root; roots added later keep their places behind it.
    _state->roots[0] = root;
    purgeLocked();
}

std::string FileUtils::getResourceRoot() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->roots[0];
}

void FileUtils::addResourceRoot(const std::string& path)
{
    std::string root = absoluteDir(path);
    if (!isDirectory(root))
        MainQueue::logf("FileUtils: resource root [%s] does not exist (yet); it is searched once it does and "
                        "the lookup cache is purged",
                        root.c_str());
    std::lock_guard<std::mutex> lock(_state->mutex);
    // Normalising makes "res" and "res/." compare equal. A duplicate changes no search order, so
    // the cache stays valid.
    for (const std::string& r : _state->roots)
        if (r == root) return;
    _state->roots.push_back(root);
    purgeLocked();
}

std::vector<std::string> FileUtils::getResourceRoots() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->roots;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths)
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    _state->searchPaths = paths;
    purgeLocked();
}

std::vector<std::string> FileUtils::getSearchPaths() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->searchPaths;
}

void FileUtils::addSearchPath(const std::string& path, bool front)
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    auto& list = _state->searchPaths;
    if (front)
        list.insert(list.begin(), path);
    else
        list.push_back(path);
    purgeLocked();
}

void FileUtils::setWritablePath(const std::string& path)
{
    std::string dir = absoluteDir(path);
    {
        std::lock_guard<std::mutex> lock(_state->mutex);
        _state->writable = dir;
    }
    // Done after the lock is released, so slow disk work does not hold up lookups. No purge is
    // needed because lookups do not consult the writable path.
    ensureDirectory(dir);
}

std::string FileUtils::getWritablePath() const
{
    std::string dir;
    {
        std::lock_guard<std::mutex> lock(_state->mutex);
        dir = _state->writable;
    }
    // Repeated on each call, so a directory deleted while running is created again.
    ensureDirectory(dir);
    return dir;
}

bool FileUtils::isAbsolutePath(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

// Lists the full paths in search order, with search paths taking precedence over roots. For paths
// {"hd", ""} and roots {"/a/", "/b/"}, "x.png" gives /a/hd/x.png, /b/hd/x.png, /a/x.png, /b/x.png.
std::vector<std::string> FileUtils::candidates(const std::string& filename) const
{
    std::vector<std::string> roots;
    std::vector<std::string> paths;
    {
        std::lock_guard<std::mutex> lock(_state->mutex);
        roots = _state->roots;
        paths = _state->searchPaths;
    }
    // An empty list acts like the default, so the roots are still searched.
    if (paths.empty()) paths.push_back("");
    std::vector<std::string> out;
    out.reserve(paths.size() * roots.size());
    for (const std::string& entry : paths)
    {
        if (isAbsolutePath(entry))
        {
            // An absolute search path does not depend on the roots, so it yields one candidate.
            out.push_back(withSlash(entry) + filename);
            continue;
        }
        for (const std::string& root : roots)
            out.push_back(withSlash(root + entry) + filename);
    }
    return out;
}

// The caller must hold the mutex. Clearing and counting belong together: without the new
// generation, a lookup already on disk could put a stale answer back.
void FileUtils::purgeLocked() const
{
    _state->resolved.clear();
    ++_state->generation;
}

void FileUtils::purgeCachedEntries()
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    purgeLocked();
}

unsigned long FileUtils::cacheGeneration() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->generation;
}

std::string FileUtils::lookUp(const std::string& filename) const
{
    for (const std::string& candidate : candidates(filename))
        if (isRegularFile(candidate)) return candidate;
    return {};
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const
{
    if (filename.empty()) return {};
    // Absolute names bypass the cache and the observer and are checked on disk each time.
    if (isAbsolutePath(filename)) return isRegularFile(filename) ? filename : std::string();
    unsigned long generation = 0;
    std::shared_ptr<const LookupObserver> observer;
    std::string full;
    bool cached = false;
    {
        std::lock_guard<std::mutex> lock(_state->mutex);
        observer = _state->lookupObserver;
        auto it = _state->resolved.find(filename);
        if (it != _state->resolved.end())
        {
            // May be empty: a remembered miss is an answer too, and it stands until the next
            // purge.
            full = it->second;
            cached = true;
        }
        generation = _state->generation;
    }
    if (!cached)
    {
        // The disk is asked without the lock; an answer that a purge overtook meanwhile is not kept.
        full = lookUp(filename);
        std::lock_guard<std::mutex> lock(_state->mutex);
        // If the lookup started at generation 7 and a purge made it 8, the answer is returned but
        // not stored.
        if (_state->generation == generation)
        {
            // The entries are dropped for size, not staleness, so the generation stays. If another
            // thread stored the same name first, emplace keeps that entry.
            if (_state->resolved.size() >= kMaxCachedLookups) _state->resolved.clear();
            _state->resolved.emplace(filename, full);
        }
    }
    // Cached or not, every lookup is seen.
    if (observer) (*observer)(filename, full);
    return full;
}

void FileUtils::setLookupObserver(LookupObserver observer)
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    // An empty function is stored as null, so lookups need to test only the pointer.
    _state->lookupObserver = observer ? std::make_shared<const LookupObserver>(std::move(observer)) : nullptr;
}

bool FileUtils::isFileExist(const std::string& filename) const
{
    return !fullPathForFilename(filename).empty();
}

bool FileUtils::isDirectoryExist(const std::string& dirname) const
{
    if (dirname.empty()) return false;
    if (isAbsolutePath(dirname)) return isDirectory(dirname);
    // Directory answers are not cached, so a new directory is seen at once.
    for (const std::string& candidate : candidates(dirname))
        if (isDirectory(candidate)) return true;
    return false;
}

bool FileUtils::readWhole(const std::string& filename, std::string& out) const
{
    out.clear();
    if (filename.empty())
    {
        MainQueue::logf("FileUtils: cannot read a file with an empty name");
        return false;
    }
    std::string full = fullPathForFilename(filename);
    if (full.empty())
    {
        MainQueue::logf("FileUtils: file not found [%s]", filename.c_str());
        return false;
    }
    std::string error;
    if (!readFileBytes(full, out, error))
    {
        MainQueue::logf("FileUtils: cannot read [%s]: %s", full.c_str(), error.c_str());
        // Drops the part read before the error, so a failed read leaves nothing behind.
        out.clear();
        return false;
    }
    return true;
}

std::string FileUtils::getStringFromFile(const std::string& filename) const
{
    std::string text;
    // The result is ignored because failure leaves the text empty; callers cannot tell a missing
    // file from an empty one here.
    readWhole(filename, text);
    return text;
}

std::vector<unsigned char> FileUtils::getDataFromFile(const std::string& filename) const
{
    std::string bytes;
    if (!readWhole(filename, bytes)) return {};
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

bool FileUtils::writeFileAtomically(const std::string& path, const void* data, size_t size,
                                    bool keepBackup) const
{
    if (path.empty())
    {
        MainQueue::logf("FileUtils: cannot write a file with an empty name");
        return false;
    }
    if (size > 0 && !data)
    {
        MainQueue::logf("FileUtils: cannot write [%s]: no data", path.c_str());
        return false;
    }
    const std::string target = isAbsolutePath(path) ? path : getWritablePath() + path;
    // Whatever happens below, the file (or its backup) may now exist where a lookup found none.
    struct Purge
    {
        const FileUtils* files;
        // Runs on each return below and takes the mutex, so no path may return while holding it.
        ~Purge()
        {
            std::lock_guard<std::mutex> lock(files->_state->mutex);
            files->purgeLocked();
        }
    } purge{this};
    std::string error;
    // The backup is itself written through a temporary, and if it fails the target has not been
    // touched. When there is no target yet, an existing backup stays as it is.
    if (keepBackup && isRegularFile(target))
    {
        std::string old;
        if (!readFileBytes(target, old, error) ||
            !replaceFile(target + ".bak", old.data(), old.size(), error))
        {
            MainQueue::logf("FileUtils: cannot write [%s]: backup failed: %s", target.c_str(), error.c_str());
            return false;
        }
    }
    if (!replaceFile(target, data, size, error))
    {
        MainQueue::logf("FileUtils: cannot write [%s]: %s", target.c_str(), error.c_str());
        return false;
    }
    return true;
}

void FileUtils::removeInterruptedWrites(const std::string& path) const
{
    if (path.empty()) return;
    const std::string target = isAbsolutePath(path) ? path : getWritablePath() + path;
    // These are the temporaries of the file and of its backup. A missing one is passed over
    // silently. Calling this during a save of the same target could remove the file that save is
    // about to rename.
    for (const std::string& tmp : {target + ".tmp", target + ".bak.tmp"})
        if (::unlink(tmp.c_str()) == 0)
            MainQueue::logf("FileUtils: removed [%s] left by an interrupted save", tmp.c_str());
}

} // namespace eng
