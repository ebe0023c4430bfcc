// Point lists of a script ("<PointsArray>" blocks): the kind of list is the name of the data block
// opened last. A "Selection Polygon" list is read point by point, closed, placed by the playback
// transform and handed to the selection tool; a list under any other name is read and dropped at its
// end. Gradient lists are read by the gradient events (CScriptPlayer_Fills.cpp).

#include <script/CScriptPlayer.h>

#include <backbone/CHCRBackbone.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <script/ScriptTextOps.h>
#include <tools/CSelectionTool.h>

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
    if (m_sBlockName == u"Selection Polygon" && !m_aListPoints.empty()) {
        const vCRPoint first = m_aListPoints.front();
        const vCRPoint last = m_aListPoints.back();
        if (last.x != first.x || last.y != first.y)
            m_aListPoints.push_back(first);
        for (vCRPoint& point : m_aListPoints)
            PlacePoint(point.x, point.y);
        m_aLastPolygon = std::move(m_aListPoints);
        CHCRBackbone::SFindTool find { ResourceIds::kToolSelection, 0, nullptr };
        (void)QueryBackbone(ResourceIds::kMsgFindTool, reinterpret_cast<PXMsgWord>(this),
            reinterpret_cast<PXMsgWord>(&find), 0); // no selection tool leaves the tool null
        if (auto* selection = dynamic_cast<CSelectionTool*>(find.pTool)) {
            if (int32_t result = selection->RunScriptedSelection(
                    m_aLastPolygon.data(), static_cast<int32_t>(m_aLastPolygon.size()), 0))
                return result;
        }
    }
    m_aListPoints.clear();
    return m_Interpreter.CloseDataBlock();
}
