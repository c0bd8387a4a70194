#pragma once
// One way to read a content XML file: open it through the search paths, parse it, and on failure log
// "file:line:column: error: ..." with the line and column turned from pugixml's byte offset.

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace eng
{

// 1-based line and column of a byte offset in `text` (columns count bytes; a tab is one column).
void lineColumnAt(std::string_view text, size_t offset, int& line, int& column);

struct XmlError
{
    std::string file;
    int line = 0;
    int column = 0;
    std::string message;
};

enum class XmlRead
{
    ok,
    missing, // no such file (or it is empty and `optional`)
    broken   // read but not XML, or without a top element
};

struct XmlOptions
{
    unsigned parse = pugi::parse_default;
    // A missing file is not logged (the caller has a fallback that is not a fault).
    bool optional = false;
    // Nothing is logged (the caller reports on its own, for example the checker).
    bool quiet = false;
};

// Parses `text` read from `file` (the name used in messages). A document without a top element is broken.
XmlRead parseXml(pugi::xml_document& doc, std::string_view text, const std::string& file,
                 XmlError* error = nullptr, const XmlOptions& options = {});

// Reads `file` through FileUtils' search paths (or as given when absolute) and parses it.
XmlRead readXmlFile(pugi::xml_document& doc, const std::string& file, XmlError* error = nullptr,
                    const XmlOptions& options = {});

// A parsed file that keeps its text, so that a node's line can be named in later messages.
class XmlSource
{
public:
    XmlRead read(const std::string& file, XmlError* error = nullptr, const XmlOptions& options = {});
    XmlRead parse(std::string text, const std::string& file, XmlError* error = nullptr,
                  const XmlOptions& options = {});

    const std::string& file() const { return _file; }
    const std::string& text() const { return _text; }
    pugi::xml_document& doc() { return _doc; }
    pugi::xml_node root() const { return _doc.document_element(); }

    // Line of a node or attribute (0 when unknown); offsets need the default parse, which keeps them.
    int lineOf(const pugi::xml_node& node) const;
    int lineOf(const pugi::xml_attribute& attribute, const pugi::xml_node& owner) const;

private:
    void index();
    std::string _file;
    std::string _text;
    std::vector<size_t> _lineStarts;
    pugi::xml_document _doc;
};

} // namespace eng
