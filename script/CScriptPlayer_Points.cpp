// Point lists of a script ("<PointsArray>" blocks): the kind of list is the name of the data block
// opened last. A "Selection Polygon" list is read point by point, closed and placed by the playback
// transform; the selection tool makes no selection from a polygon, so the painter is told that the
// event is not supported and the selection stays as it is. A list under any other name is read and
// dropped at its end. Gradient lists are read by the gradient events (CScriptPlayer_Fills.cpp).

#include <script/CScriptPlayer.h>

#include <foundation/ResultCode.h>
#include <script/ScriptTextOps.h>

using namespace ScriptTextOps;

int32_t CScriptPlayer::PointListLine(Text& line)
{
    for (;;) {
        TrimLeft(line);
        if (line.empty())
            return 2;
        if (line[0] == u'}') {
            line.clear(); // the closing line's comment
            const int32_t status = EndPointList();
            return status ? status : 2;
        }
        if (line[0] != u'(')
            return kResultBadArgument;
        if (m_aListPoints.size() >= kMaxListPoints) {
            m_Interpreter.ReportPlaybackError(u"A point list holds more points than a script may give.");
            return kResultBadArgument;
        }
        vCRPoint point;
        if (int32_t status = m_Interpreter.ReadRealPairField(point, line, 0))
            return status;
        const size_t close = line.find(u')');
        if (close == Text::npos)
            return kResultBadArgument;
        Consume(line, close + 1);
        if (!line.empty() && line[0] == u',')
            Consume(line, 1);
        m_aListPoints.push_back(point);
    }
}

int32_t CScriptPlayer::EndPointList()
{
    const bool polygon = m_sBlockName == u"Selection Polygon";
    if (polygon && !m_aListPoints.empty()) {
        const vCRPoint first = m_aListPoints.front();
        const vCRPoint last = m_aListPoints.back();
        if (last.x != first.x || last.y != first.y)
            m_aListPoints.push_back(first);
        for (vCRPoint& point : m_aListPoints)
            PlacePoint(point.x, point.y);
        m_aLastPolygon = std::move(m_aListPoints);
    }
    m_aListPoints.clear();
    if (int32_t status = m_Interpreter.CloseDataBlock())
        return status;
    if (!polygon)
        return kResultOK;
    // No selection is made from a polygon: handing it to the selection tool would answer success and
    // select nothing. The painter is told, and the script goes on.
    return ReportAndGoOn(u"The selection polygon is not supported by this version: the selection is unchanged.");
}
