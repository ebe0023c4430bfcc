/*
 * Takes path texts apart and joins them by string work alone, without asking the file system. The
 * splitting functions make a converted local copy, pick or cut views of it with the helpers, and
 * pass the result to Assign or to the component array. Those views point into the copy, so it has
 * to outlive them. Cuts go by a component's length, not its position, which matters for paths with
 * trailing separators. Results are built in local storage before out is written, so out may also
 * be an input.
 */
#include <foundation/PathStrings.h>

#include <string>
#include <string_view>

namespace {

using Text = std::u16string;
using TextView = std::u16string_view;

void Assign(vCString& out, TextView text)
{
    // Short of memory the result is emptied: an empty path names nothing, the old text a wrong one.
    if (out.AssignUnits(text.data(), static_cast<int32_t>(text.size())))
        out.Clear();
}

// A copy of the path with ':' and '\' turned into '/'.
Text Converted(const vCString& path)
{
    Text text(path.View());
    for (char16_t& ch : text) {
        if (ch == u'\\' || ch == u':')
            ch = u'/';
    }
    return text;
}

// The last component of a converted path: trailing separators are ignored, and a path made only of
// separators gives "/".
TextView LastComponent(TextView text)
{
    if (text.empty())
        return {};
    size_t end = text.find_last_not_of(u'/');
    if (end == TextView::npos)
        return u"/";
    // Searching back from end steps over trailing separators: in "/a/b/" end is 3 and slash is 2,
    // so the single character "b" is returned.
    size_t slash = text.find_last_of(u'/', end);
    size_t start = slash == TextView::npos ? 0 : slash + 1;
    return text.substr(start, end + 1 - start);
}

// The extension of one component, without its '.'.
TextView ComponentExtension(TextView component)
{
    size_t dot = component.find_last_of(u'.');
    // The index is that of the last dot, so ".hidden" stops here while ".a.txt" still yields
    // "txt".
    if (dot == TextView::npos || dot == 0 || component == u"/")
        return {};
    return component.substr(dot + 1);
}

// Its length, dot included, is what GetPathBaseName cuts. "name." yields nothing, so its base name
// keeps the dot.
Text Extension(TextView text)
{
    TextView ext = ComponentExtension(LastComponent(text));
    if (ext.empty())
        return {};
    // Built by reserve and append: GCC 12 at -O3 misreads the operator+ of two temporaries as an
    // overlapping copy.
    Text result;
    result.reserve(ext.size() + 1);
    result.push_back(u'.');
    result.append(ext);
    return result;
}

TextView RootComponent(TextView text)
{
    if (text.empty())
        return {};
    if (text[0] == u'/')
        return u"/";
    size_t slash = text.find(u'/');
    return slash == TextView::npos ? text : text.substr(0, slash);
}

// Cuts count characters from the front of text, or everything when fewer remain.
TextView CutFront(TextView text, size_t count)
{
    return count >= text.size() ? TextView() : text.substr(count);
}

// The size check keeps the unsigned subtraction from wrapping when count exceeds what remains.
TextView CutBack(TextView text, size_t count)
{
    return count >= text.size() ? TextView() : text.substr(0, text.size() - count);
}

bool EndsWithSlash(TextView text)
{
    return !text.empty() && text.back() == u'/';
}

} // namespace

void ConvertPathSeparators(vCString& path)
{
    path.ReplaceChar(u':', u'/');
    path.ReplaceChar(u'\\', u'/');
}

void GetPathLastComponent(vCString& out, const vCString& path)
{
    Text text = Converted(path);
    Assign(out, LastComponent(text));
}

void GetPathFolder(vCString& out, const vCString& path)
{
    Text text = Converted(path);
    // For "/a/b/" the last component has length 1, so only the final separator goes and "/a/b" is
    // left.
    Assign(out, CutBack(text, LastComponent(text).size()));
}

void GetPathRootPart(vCString& out, const vCString& path)
{
    Text text = Converted(path);
    Assign(out, RootComponent(text));
}

void GetPathFolderPart(vCString& out, const vCString& path)
{
    Text text = Converted(path);
    // A relative path keeps the separator after its root: "a/b.txt" loses "a", then the five
    // characters of "b.txt", leaving "/". A lone "c.txt" is used up by the first cut.
    TextView rest = CutFront(text, RootComponent(text).size());
    Assign(out, CutBack(rest, LastComponent(text).size()));
}

void GetPathBaseName(vCString& out, const vCString& path)
{
    Text text = Converted(path);
    Assign(out, CutBack(LastComponent(text), Extension(text).size()));
}

void GetPathExtension(vCString& out, const vCString& path)
{
    Text text = Converted(path);
    Assign(out, Extension(text));
}

// Entries already in the array stay, and a failed Add leaves the components appended before it.
int32_t SplitPathComponents(const vCString& path, vCArray<vCString>* components)
{
    if (!components)
        return 6;
    Text text = Converted(path);
    TextView view(text);
    size_t pos = 0;
    if (!view.empty() && view[0] == u'/') {
        vCString root;
        root = u"/";
        if (components->Add(root))
            return 5;
    }
    while (pos < view.size()) {
        size_t slash = view.find(u'/', pos);
        size_t end = slash == TextView::npos ? view.size() : slash;
        // An empty range comes from a doubled separator or from the leading one, whose "/" was
        // added above.
        if (end > pos) {
            vCString component;
            Assign(component, view.substr(pos, end - pos));
            if (components->Add(component))
                return 5;
        }
        pos = end + 1;
    }
    return 0;
}

void BuildPath(vCString& out, const vCString& root, const vCString& folder, const vCString& base, const vCString& ext)
{
    Text text(root.View());
    if (!EndsWithSlash(text))
        text += u'/';
    TextView folderView = folder.View();
    // One leading separator is dropped because text already ends with one at this point; further
    // ones would stay.
    if (!folderView.empty() && folderView[0] == u'/')
        folderView.remove_prefix(1);
    text += folderView;
    // With an empty folder the separator after root is still last, so none is added.
    if (!EndsWithSlash(text))
        text += u'/';
    TextView baseView = base.View();
    if (!baseView.empty() && baseView[0] == u'/')
        baseView.remove_prefix(1);
    text += baseView;
    TextView extView = ext.View();
    if (!extView.empty()) {
        // Calling back() is valid because text holds at least the separator placed after root.
        if (extView[0] != u'.' && text.back() != u'.')
            text += u'.';
        text += extView;
    }
    Assign(out, text);
}

void AppendPathComponent(vCString& out, const vCString& component, const vCString& base)
{
    TextView add = component.View();
    // This path skips the clean-up below, so base keeps its doubled or trailing separators.
    if (add.empty()) {
        Text copy(base.View());
        Assign(out, copy);
        return;
    }
    Text joined(base.View());
    // Adding a separator to an empty base would turn a relative component into an absolute path.
    if (!joined.empty())
        joined += u'/';
    joined += add;
    // One separator wherever the two met or the component held several, and none at the end.
    Text text;
    text.reserve(joined.size());
    for (char16_t ch : joined) {
        if (ch == u'/' && EndsWithSlash(text))
            continue;
        text += ch;
    }
    // The size test preserves a result that is just "/".
    if (text.size() > 1 && EndsWithSlash(text))
        text.pop_back();
    Assign(out, text);
}

void DeleteLastPathComponent(vCString& out, const vCString& path)
{
    TextView text = path.View();
    if (text.empty()) {
        Assign(out, {});
        return;
    }
    size_t end = text.find_last_not_of(u'/');
    if (end == TextView::npos) {
        Assign(out, u"/");
        return;
    }
    size_t slash = text.find_last_of(u'/', end);
    if (slash == TextView::npos) {
        Assign(out, {});
        return;
    }
    // Skips the whole run of separators before the removed component. "/a/b/" gives slash 2 and
    // keep 1, hence "/a"; "/a" finds nothing to keep and becomes "/".
    size_t keep = text.find_last_not_of(u'/', slash);
    if (keep == TextView::npos) {
        Assign(out, u"/");
        return;
    }
    // Copied first because text views path, which may be the same object as out.
    Text result(text.substr(0, keep + 1));
    Assign(out, result);
}

int32_t MakeComponentName(const vCString& name, vCString& out)
{
    Text text;
    text.reserve(static_cast<size_t>(name.Length()));
    for (char16_t ch : name.View()) {
        if (ch < 0x20 || ch == 0x7F)
            continue;
        if (ch == u'/' || ch == u':' || ch == u'\\')
            ch = u'_';
        text += ch;
    }
    // Tested after filtering, so a name that shrinks to "." or ".." once its control characters
    // are dropped is refused too.
    if (text.empty() || text == u"." || text == u"..")
        return 6;
    Assign(out, text);
    return 0;
}
