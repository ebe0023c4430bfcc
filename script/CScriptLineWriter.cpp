#include <script/CScriptLineWriter.h>

#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>

#include <climits>

namespace {
constexpr char16_t kLineEnd[2] = { u'\r', u'\n' };
}

void CScriptLineWriter::SetFile(vCFile* file)
{
    m_pFile = file;
    m_units.clear();
    m_failure = 0;
    // Reserved once, so gathering a line never allocates; without memory lines go one by one.
    if (file && m_units.capacity() == 0)
        m_units.reserve(static_cast<size_t>(kBufferBytes / 2));
}

int32_t CScriptLineWriter::WriteUnits(const char16_t* units, int64_t count)
{
    if (!m_pFile)
        return kResultNotOpen;
    // vCFile writes at most INT32_MAX bytes a call; a line is far shorter, a buffer never longer.
    for (int64_t done = 0; done < count;) {
        const int64_t piece = count - done < INT32_MAX / 2 ? count - done : INT32_MAX / 2;
        if (int32_t result = m_pFile->WriteBytes(units + done, static_cast<int32_t>(piece * 2)))
            return result;
        done += piece;
    }
    return kResultOK;
}

void CScriptLineWriter::WriteLine(const vCString& line)
{
    if (!m_pFile)
        return;
    const int64_t units = static_cast<int64_t>(line.Length()) + 2;
    if (BufferedBytes() + units * 2 > kBufferBytes) {
        if (int32_t result = Flush(); result && !m_failure)
            m_failure = result; // kept for the next Flush, which the owner looks at
    }
    if (units * 2 > kBufferBytes || m_units.capacity() - m_units.size() < static_cast<size_t>(units)) {
        // Longer than the buffer (a whole buffer could not be reserved): straight to the file.
        int32_t result = WriteUnits(line.Text(), line.Length());
        if (result == kResultOK)
            result = WriteUnits(kLineEnd, 2);
        if (result && !m_failure)
            m_failure = result;
        return;
    }
    m_units.insert(m_units.end(), line.Text(), line.Text() + line.Length());
    m_units.insert(m_units.end(), kLineEnd, kLineEnd + 2);
}

int32_t CScriptLineWriter::Flush()
{
    int32_t result = kResultOK;
    if (!m_units.empty())
        result = WriteUnits(m_units.data(), static_cast<int64_t>(m_units.size()));
    m_units.clear();
    if (m_failure) {
        result = m_failure;
        m_failure = 0;
    }
    return result;
}

int64_t CScriptLineWriter::Tell()
{
    return (m_pFile ? m_pFile->Tell() : 0) + BufferedBytes();
}

int32_t CScriptLineWriter::CutTo(int64_t position)
{
    if (!m_pFile || position < 0)
        return kResultBadArgument;
    const int64_t written = m_pFile->Tell();
    if (position >= written) {
        const int64_t keep = (position - written) / 2;
        if (keep < static_cast<int64_t>(m_units.size()))
            m_units.resize(static_cast<size_t>(keep));
        return kResultOK;
    }
    m_units.clear();
    if (int32_t result = m_pFile->SetSize(position))
        return result;
    return m_pFile->Seek(position);
}
