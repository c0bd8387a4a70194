#pragma once
// The content checker: reads a resource root as the game reads it and collects every fault it finds, each
// with its file (relative to the root), line and message. Errors are what would crash the game, stop it at a
// content assertion or leave a level unplayable or silently wrong; warnings are what still plays but is
// probably not meant.

#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace eng
{
class XmlSource;
}
namespace pugi
{
class xml_node;
class xml_attribute;
} // namespace pugi

namespace tdcheck
{

enum class Severity
{
    error,
    warning
};

struct Diagnostic
{
    std::string file;
    int line = 0;
    int column = 0;
    Severity severity = Severity::error;
    std::string message;
};

struct Options
{
    // The resource root to check.
    std::string root;
    // Roots searched after it, as the game searches the build's generated placeholder art.
    std::vector<std::string> extraRoots;
};

class Checker
{
public:
    explicit Checker(Options options);
    ~Checker();

    // Runs every check; returns the number of errors.
    int run();
    const std::vector<Diagnostic>& diagnostics() const { return _diagnostics; }
    int errors() const;
    // "file:line:column: error|warning: message", the file prefixed with the root as given.
    std::string format(const Diagnostic& d) const;

private:
    struct Source;
    Source* source(const std::string& file);
    void report(Severity severity, const std::string& file, int line, const std::string& message);
    void error(const std::string& file, int line, const std::string& message)
    {
        report(Severity::error, file, line, message);
    }
    void warning(const std::string& file, int line, const std::string& message)
    {
        report(Severity::warning, file, line, message);
    }
    int lineOf(const std::string& file, const pugi::xml_node& node);
    int lineOf(const std::string& file, const pugi::xml_attribute& attribute, const pugi::xml_node& owner);
    bool exists(const std::string& file) const;
    std::string expand(const std::string& text) const;

    void setUp();
    void checkEveryFileParses();
    void checkLanguages();
    void checkTextKey(const std::string& file, int line, const std::string& text);
    void checkConfig();
    void checkTables();
    void checkTowers();
    void checkUnits();
    void checkUnit(const std::string& file);
    void checkLevels();
    void checkLevel(const std::string& file, int index, bool online);
    void checkLayouts();
    // The tutorial table: every tutorial's window exists and attaches itself, every event entry names one.
    void checkTutorials();
    void checkLayoutNode(const std::string& file, const pugi::xml_node& node, bool inChildren);
    void checkImage(const std::string& file, const pugi::xml_node& owner, const pugi::xml_attribute& a,
                    bool required);
    void checkActionText(const std::string& file, int line, const std::string& text);
    void checkRange(const std::string& file, const pugi::xml_node& node,
                    std::initializer_list<const char*> names, double low, double high);
    void checkCoordinates(const std::string& file, const pugi::xml_node& node);
    void checkEventList(const std::string& file, const pugi::xml_node& list, bool levelContext);

    // A unit definition with its template chain merged (own attributes first).
    struct UnitView
    {
        bool ok = false;
        std::map<std::string, std::string> attributes;
        std::vector<std::string> chain;
        std::string has(const std::string& key) const;
        bool defines(const std::string& key) const { return attributes.count(key) != 0; }
    };
    UnitView unitView(const std::string& file);
    pugi::xml_node unitChild(const std::string& file, const char* name, std::string* where = nullptr);

    Options _options;
    std::vector<Diagnostic> _diagnostics;
    std::map<std::string, std::unique_ptr<Source>> _sources;
    std::set<std::string> _frames;
    // The keys of the default language pack and its file ("" when there is none).
    std::set<std::string> _textKeys;
    std::string _pack;
    std::vector<std::string> _files;
    float _mapWidth = 0.f;
    float _mapHeight = 0.f;
};

} // namespace tdcheck
