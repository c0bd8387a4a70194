#pragma once
// File lookup through search paths below ordered resource roots, whole-file reads, and the writable
// directory.
//
// Lookup rules:
// - Resource roots form an overlay: the first root (the content folder; setResourceRoot) and then any added
// with
//   addResourceRoot (for example the build's generated placeholder art). The roots act as one merged tree in
//   which an earlier root's file hides a later root's file of the same name, so real content replaces
//   generated files without any other change.
// - Search path entries are relative to the roots (an absolute entry is used as it stands, once). An empty
//   entry is a root itself; a trailing '/' on an entry makes no difference; duplicates are harmless.
// - Order: each search path in turn, and within it each root in order. So a language folder still wins over
//   the plain folder whichever root holds either, and content wins over generated files at the same name.
// - From the start the list holds one empty entry, so lookups work before any search path is set. Setting an
//   empty list also falls back to the roots alone.
// - fullPathForFilename gives the first existing regular file along the list, an absolute name as it stands
//   when it exists, and the empty string for a missing file.
// - The writable directory is not searched; callers build paths from getWritablePath() directly.
// The answer for a relative name (the path found, or that there is none) is cached: a battle asks for the
// same sounds, images and definitions thousands of times, and each uncached answer costs a stat per search
// path and root. The cache is emptied when the roots or search paths change, when a file is written through
// writeFileAtomically, and by purgeCachedEntries(); whoever adds or removes content files by other means
// calls that. Absolute names and directories are always looked up afresh. All members are thread-safe (the
// asynchronous texture loader reads files from its worker).

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng
{

class FileUtils
{
public:
    static FileUtils* getInstance();

    // The first resource root, absolute and with a trailing '/'. Defaults to the working directory at first
    // use. Setting it replaces only the first root; added roots stay.
    void setResourceRoot(const std::string& path);
    std::string getResourceRoot() const;
    // Appends a root searched after those already set (absolute, trailing '/'). A root already in the list is
    // not added twice. A folder that does not exist is kept (it may be created later) but logged.
    void addResourceRoot(const std::string& path);
    // Every root in lookup order; the first is getResourceRoot().
    std::vector<std::string> getResourceRoots() const;

    void setSearchPaths(const std::vector<std::string>& paths);
    std::vector<std::string> getSearchPaths() const;
    void addSearchPath(const std::string& path, bool front = false);

    // Always ends with '/'; the directory is created when missing (a failure is logged).
    // Defaults to "writable/" in the working directory. A relative path is taken from the working directory.
    void setWritablePath(const std::string& path);
    std::string getWritablePath() const;

    std::string fullPathForFilename(const std::string& filename) const;
    // Forgets every cached lookup (a content reload, or files changed behind the engine's back).
    void purgeCachedEntries();
    // Grows by one whenever the cache is emptied; caches built on lookups (parsed documents) compare it to
    // know when to drop their own entries.
    unsigned long cacheGeneration() const;
    bool isFileExist(const std::string& filename) const;
    bool isDirectoryExist(const std::string& dirname) const;
    static bool isAbsolutePath(const std::string& path);

    // Whole-file reads through the lookup; a missing or unreadable file gives an empty result and a log line.
    std::string getStringFromFile(const std::string& filename) const;
    std::vector<unsigned char> getDataFromFile(const std::string& filename) const;

    // Replaces the file at `path` (absolute, or relative to the writable directory) so that a crash or a full
    // disk never leaves a half-written file: the bytes go to "<path>.tmp" in the same directory, are flushed
    // and synced, and the temporary file is renamed over the target. With keepBackup the previous file is
    // kept as "<path>.bak" first. Any failure leaves the old file in place, logs a line naming the file and
    // returns false.
    bool writeFileAtomically(const std::string& path, const void* data, size_t size,
                             bool keepBackup = false) const;
    bool writeFileAtomically(const std::string& path, const std::string& bytes, bool keepBackup = false) const
    {
        return writeFileAtomically(path, bytes.data(), bytes.size(), keepBackup);
    }
    bool writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                             bool keepBackup = false) const
    {
        return writeFileAtomically(path, bytes.data(), bytes.size(), keepBackup);
    }

    // Called after every lookup of a relative name with the name and the file found (empty when none), on the
    // thread that looked it up: a replay records which content its battle saw. Empty: none.
    using LookupObserver = std::function<void(const std::string& name, const std::string& found)>;
    void setLookupObserver(LookupObserver observer);

    // Removes what an interrupted writeFileAtomically of `path` left behind ("<path>.tmp" and
    // "<path>.bak.tmp"); the file itself and its backup are never touched.
    void removeInterruptedWrites(const std::string& path) const;

    // Fresh-process state (tests): one root = working directory, search paths {""}, default writable path.
    void resetForTests();

private:
    FileUtils();
    bool readWhole(const std::string& filename, std::string& out) const;
    std::vector<std::string> candidates(const std::string& filename) const;
    std::string lookUp(const std::string& filename) const;
    // Empties the lookup cache; the caller holds the state's mutex.
    void purgeLocked() const;

    struct State;
    State* _state;
};

} // namespace eng
