/*
 * Supplies the defaults of the path family. Assign reads its source through the virtual GetPath,
 * so it copies what a derived class resolves rather than that object's raw text.
 */
#include <foundation/vCBasePath.h>

#include <foundation/PathParts.h>
#include <foundation/PathStrings.h>
#include <foundation/ResultCode.h>

vCBasePath& vCBasePath::Assign(const vCBasePath& other)
{
    // Without this test a relative path assigned to itself would have its stored text replaced by
    // its resolved path.
    if (this == &other)
        return *this;
    m_nKind = other.m_nKind;
    vCString path;
    other.GetPath(path);
    m_sPath = path;
    return *this;
}

int32_t vCBasePath::IsValid() const
{
    return m_sPath.IsEmpty() ? 0 : 1;
}

void vCBasePath::Clear()
{
    m_sPath.Clear();
}

int32_t vCBasePath::Exists() const
{
    return 0;
}

int32_t vCBasePath::Create()
{
    return kResultBadFormat;
}

int32_t vCBasePath::SetPath(const vCString& path)
{
    m_sPath = path;
    return kResultOK;
}

void vCBasePath::GetPath(vCString& out) const
{
    out = m_sPath;
}

void vCBasePath::GetName(vCString& out) const
{
    vCString full;
    if (!PathForParts(*this, full, out))
        return;
    if (EndsInFolderMark(full))
        full.Delete(full.Length() - 1, 1);
    GetPathBaseName(out, full);
}
