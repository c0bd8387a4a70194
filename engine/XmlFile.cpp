/*
 * Loads XML text from disk or memory into a pugixml document and turns failures into an XmlRead
 * result plus an optional XmlError. Text flows from readText to parseXml, and both log through
 * fail unless the options forbid it. XmlSource runs the same steps but keeps the text and a table
 * of line starts, so that lineOf can later turn a node's byte offset into a line. That works only
 * while text, table and document come from the same load.
 */
#include "engine/XmlFile.h"

#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace eng
{

namespace
{

bool readAbsolute(const std::string& path, std::string& out)
{
    // Binary mode keeps the bytes as stored, so parser offsets match the file. An empty file still
    // counts as read, because only the input stream is checked; parseXml then calls it broken.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return !in.bad();
}

XmlRead fail(XmlRead kind, XmlError&& e, XmlError* error, const XmlOptions& options)
{
    // Logs first, because the move below takes the strings out of e.
    if (!options.quiet) contentError(e.file, e.line, e.column, e.message);
    if (error) *error = std::move(e);
    return kind;
}

XmlRead readText(const std::string& file, std::string& text, XmlError* error, const XmlOptions& options)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string full = FileUtils::isAbsolutePath(file) ? file : files->fullPathForFilename(file);
    if (full.empty() || !readAbsolute(full, text))
    {
        // An optional file skips the log even when quiet is false, but the caller still gets the
        // error filled in.
        if (options.optional)
        {
            if (error) *error = {file, 0, 0, "file not found"};
            return XmlRead::missing;
        }
        return fail(XmlRead::missing, {file, 0, 0, "file not found"}, error, options);
    }
    return XmlRead::ok;
}

} // namespace

void lineColumnAt(std::string_view text, size_t offset, int& line, int& column)
{
    offset = std::min(offset, text.size());
    line = 1;
    size_t start = 0;
    for (size_t i = 0; i < offset; ++i)
        if (text[i] == '\n')
        {
            ++line;
            start = i + 1;
        }
    column = static_cast<int>(offset - start) + 1;
}

XmlRead parseXml(pugi::xml_document& doc, std::string_view text, const std::string& file, XmlError* error,
                 const XmlOptions& options)
{
    doc.reset();
    const pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size(), options.parse);
    if (result && doc.document_element()) return XmlRead::ok;
    XmlError e{file, 0, 0, ""};
    // A missing top element has no position to point at, so line and column stay 0 in that case.
    if (!result && result.status != pugi::status_no_document_element)
    {
        lineColumnAt(text, static_cast<size_t>(std::max<ptrdiff_t>(0, result.offset)), e.line, e.column);
        e.message = std::string("not XML: ") + result.description();
    }
    else
        e.message = text.empty() ? "not XML: the file is empty" : "not XML: no top element";
    // Drops a partly built tree, so a failed load leaves an empty document.
    doc.reset();
    return fail(XmlRead::broken, std::move(e), error, options);
}

XmlRead readXmlFile(pugi::xml_document& doc, const std::string& file, XmlError* error,
                    const XmlOptions& options)
{
    std::string text;
    const XmlRead read = readText(file, text, error, options);
    if (read != XmlRead::ok)
    {
        doc.reset();
        return read;
    }
    return parseXml(doc, text, file, error, options);
}

XmlRead XmlSource::read(const std::string& file, XmlError* error, const XmlOptions& options)
{
    _file = file;
    _text.clear();
    const XmlRead result = readText(file, _text, error, options);
    if (result != XmlRead::ok)
    {
        _doc.reset();
        // Rebuilds the table even on failure, so no line starts of an earlier file remain.
        index();
        return result;
    }
    // parse takes its text by value and moves it back into _text, so nothing is copied.
    return parse(std::move(_text), file, error, options);
}

XmlRead XmlSource::parse(std::string text, const std::string& file, XmlError* error,
                         const XmlOptions& options)
{
    _file = file;
    _text = std::move(text);
    index();
    return parseXml(_doc, _text, file, error, options);
}

void XmlSource::index()
{
    _lineStarts.assign(1, 0);
    for (size_t i = 0; i < _text.size(); ++i)
        if (_text[i] == '\n') _lineStarts.push_back(i + 1);
}

int XmlSource::lineOf(const pugi::xml_node& node) const
{
    if (!node) return 0;
    const ptrdiff_t offset = node.offset_debug();
    if (offset < 0 || static_cast<size_t>(offset) > _text.size()) return 0;
    // The number of line starts at or before the offset is the 1-based line: with starts 0 and 3,
    // offset 3 gives 2.
    auto it = std::upper_bound(_lineStarts.begin(), _lineStarts.end(), static_cast<size_t>(offset));
    return static_cast<int>(it - _lineStarts.begin());
}

int XmlSource::lineOf(const pugi::xml_attribute& attribute, const pugi::xml_node& owner) const
{
    const int ownerLine = lineOf(owner);
    if (!attribute || ownerLine == 0) return ownerLine;
    // Attributes carry no offset: find the name after the element's own start, before its end.
    const size_t from = static_cast<size_t>(owner.offset_debug());
    const size_t end = _text.find('>', from);
    const std::string name = attribute.name();
    for (size_t at = _text.find(name, from); at != std::string::npos && at < end;
         at = _text.find(name, at + 1))
    {
        // Asking for whitespace before the name and '=' after it keeps a search for id from
        // stopping inside grid="4".
        const bool startsWord = at > 0 && (_text[at - 1] == ' ' || _text[at - 1] == '\t' ||
                                           _text[at - 1] == '\n' || _text[at - 1] == '\r');
        size_t after = at + name.size();
        while (after < _text.size() && (_text[after] == ' ' || _text[after] == '\t'))
            ++after;
        if (startsWord && after < _text.size() && _text[after] == '=')
        {
            auto it = std::upper_bound(_lineStarts.begin(), _lineStarts.end(), at);
            return static_cast<int>(it - _lineStarts.begin());
        }
    }
    return ownerLine;
}

} // namespace eng
