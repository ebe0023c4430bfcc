/*
 * Keeps a path as relative text plus a base folder choice and joins the two each time the full
 * path is asked for. Separators are converted as the text comes in, so the join only has to deal
 * with '/'.
 */
#include <foundation/vCFRelative.h>

#include <foundation/FileSystemOps.h>
#include <foundation/PathStrings.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>

vCFRelative::vCFRelative(const vCString& path, int32_t baseSelector)
    : vCFPath(path, kKindRelative, kTypeCodeUnknown, kTypeCodeUnknown)
    , m_nBaseSelector(baseSelector)
{
    // The base constructor has stored the text as given, so it is converted here, once.
    ConvertPathSeparators(m_sPath);
}

// Copies the stored text directly: taking it from GetPath would put the base folder in front twice
// at the next read.
vCFRelative::vCFRelative(const vCFRelative& other)
    : vCFPath(other.m_sPath, other.m_nKind, other.m_nFileType, other.m_nCreator)
    , m_nBaseSelector(other.m_nBaseSelector)
{
}

vCFRelative& vCFRelative::operator=(const vCFRelative& other)
{
    if (this != &other) {
        m_nKind = other.m_nKind;
        m_sPath = other.m_sPath;
        m_nFileType = other.m_nFileType;
        m_nCreator = other.m_nCreator;
        m_nBaseSelector = other.m_nBaseSelector;
    }
    return *this;
}

void vCFRelative::Clear()
{
    vCFPath::Clear();
    m_nBaseSelector = 0;
}

int32_t vCFRelative::Exists() const
{
    return RelativeRefExists(*this);
}

int32_t vCFRelative::SetPath(const vCString& path)
{
    // The selector is left alone, so the new text resolves against the same base folder as the
    // old.
    m_sPath = path;
    ConvertPathSeparators(m_sPath);
    return kResultOK;
}

void vCFRelative::GetPath(vCString& out) const
{
    if (!IsValid()) {
        out.Clear();
        return;
    }
    vCString base;
    if (m_nBaseSelector == 0)
        GetAppBaseFolder(base);
    else
        GetAppAltBaseFolder(base);
    // The base folder ends with '/'; a relative text written from the root (":Resources:x") would
    // otherwise double it.
    if (base.Length() > 0 && base[base.Length() - 1] == u'/' && m_sPath[0] == u'/')
        base.Delete(base.Length() - 1, 1);
    base += m_sPath;
    out = base;
}
