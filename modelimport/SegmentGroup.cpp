#include "SegmentGroup.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <QDebug>

#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace {

double Dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Scales v to unit length; a zero vector stays zero.
double Normalize(double v[3])
{
    const double length = std::sqrt(Dot(v, v));
    if (length > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
    return length;
}

// A piece whose centre lies farther than this share of the arch's span from
// the fitted curve is not on the arch (the gum piece of a segmented scan,
// whose centre lies inside the arch); the teeth lie within a few per cent.
constexpr double kOffArchShare = 0.2;
// The least deviation of the step lengths, as a share of their mean.
constexpr double kLeastStepSpread = 0.25;
// A step between neighbours along the arch keeps its middle within this share
// of the arch's span from the curve; one across the arch passes far inside.
constexpr double kCrossingShare = 0.1;

} // namespace

bool IsHandSetTooth(const ImportListEntry& row)
{
    return row.SegmentType >= FirstToothSegment && row.SegmentType <= LastToothSegment && !row.AutoAssigned &&
           !row.Skip;
}

SegmentGroup::SegmentGroup(std::vector<ImportListEntry>* rows, vtkSmartPointer<vtkPolyData> groupKey,
                           int labelledRow)
    : GroupKey(std::move(groupKey)), Rows(rows), Centres(vtkSmartPointer<vtkPoints>::New())
{
    FitArch();
    BuildNeighbors(labelledRow);
}

void SegmentGroup::FitArch()
{
    if (!Members.empty() || Centres->GetNumberOfPoints() > 0)
        return;
    for (int i = 0; i < static_cast<int>(Rows->size()); ++i) {
        const ImportListEntry& row = (*Rows)[i];
        if (row.GroupKey != GroupKey || !row.Mesh)
            continue;
        double bounds[6];
        row.Mesh->GetBounds(bounds);
        Centres->InsertNextPoint((bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2,
                                 (bounds[4] + bounds[5]) / 2);
        Members.push_back(i);
    }
    Arch = ConicSectionXYZ(Centres);
    FindOffArchPieces();
    OrientArch();
}

void SegmentGroup::FindOffArchPieces()
{
    const int count = static_cast<int>(Members.size());
    OnArch.assign(count, true);
    if (!Arch.HasCurve())
        return;
    double span = 0;
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j) {
            double a[3], b[3];
            Centres->GetPoint(i, a);
            Centres->GetPoint(j, b);
            span = std::max(span, std::sqrt(vtkMath::Distance2BetweenPoints(a, b)));
        }
    ArchSpan = span;
    std::vector<bool> onArch(count, true);
    int off = 0;
    for (int i = 0; i < count; ++i) {
        double p[3];
        Centres->GetPoint(i, p);
        if (Arch.DistanceFromCurve(p) > kOffArchShare * span) {
            onArch[i] = false;
            ++off;
        }
    }
    // When most pieces miss the curve, it describes no arch: keep them all.
    if (2 * off < count)
        OnArch = onArch;
}

void SegmentGroup::OrientArch()
{
    // The model's up is the positive end of the world axis nearest the arch
    // plane's normal; seen from there, the arch runs from the patient's right
    // to the left counter-clockwise (front x up is the patient's right).
    // Summed over the pieces around their centroid, the turn of the fitted
    // direction says whether it runs that way.
    double up[3];
    Arch.GetNormal(up);
    int axis = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(up[i]) > std::fabs(up[axis]))
            axis = i;
    if (up[axis] < 0)
        for (double& c : up)
            c = -c;
    double centroid[3] = {0, 0, 0};
    int count = 0;
    for (int m = 0; m < static_cast<int>(Members.size()); ++m) {
        if (!OnArch[m])
            continue;
        double p[3];
        Centres->GetPoint(m, p);
        for (int i = 0; i < 3; ++i)
            centroid[i] += p[i];
        ++count;
    }
    if (count == 0)
        return;
    for (double& c : centroid)
        c /= count;
    double turn = 0;
    for (int m = 0; m < static_cast<int>(Members.size()); ++m) {
        if (!OnArch[m])
            continue;
        double p[3], t[3], r[3], moment[3];
        Centres->GetPoint(m, p);
        Arch.GetPlaneTangent(p, t);
        Normalize(t);
        for (int i = 0; i < 3; ++i)
            r[i] = p[i] - centroid[i];
        vtkMath::Cross(r, t, moment);
        turn += Dot(moment, up);
    }
    ArchSense = turn < 0 ? -1.0 : 1.0;
}

void SegmentGroup::GetArchDirection(const double p[3], double t[3]) const
{
    Arch.GetPlaneTangent(p, t);
    Normalize(t);
    for (int i = 0; i < 3; ++i)
        t[i] *= ArchSense;
}

void SegmentGroup::Number()
{
    // The walk starts at the tooth whose type was set by hand last; a piece
    // off the arch (the gum plate) starts none, whatever type it was given.
    int anchor = -1;
    for (int m = 0; m < static_cast<int>(Members.size()); ++m) {
        const ImportListEntry& row = (*Rows)[Members[m]];
        if (!IsHandSetTooth(row) || (m < static_cast<int>(OnArch.size()) && !OnArch[m]))
            continue;
        if (anchor < 0 || row.LabelOrder > (*Rows)[Members[anchor]].LabelOrder)
            anchor = m;
    }
    ChainA.clear();
    ChainB.clear();
    LabelledMember = -1;
    if (anchor < 0) {
        ClearAutomaticTypes();
        return;
    }
    BuildNeighbors(Members[anchor]);
}

void SegmentGroup::ClearAutomaticTypes()
{
    std::set<std::string> files;
    for (int row : Members)
        files.insert((*Rows)[row].FileName);
    for (ImportListEntry& row : *Rows)
        if (files.count(row.FileName) && row.AutoAssigned) {
            row.SegmentType = NoSegment;
            row.AutoAssigned = false;
        }
}

void SegmentGroup::BuildNeighbors(int row)
{
    if (!ChainA.empty() || !ChainB.empty())
        return;
    const auto found = std::find(Members.begin(), Members.end(), row);
    if (found == Members.end())
        return; // rows that joined the key later take no part
    LabelledMember = static_cast<int>(found - Members.begin());
    if (OnArch.size() != Members.size())
        OnArch.assign(Members.size(), true);
    // A piece off the arch neither starts a walk nor takes part in one.
    if (!OnArch[LabelledMember]) {
        AssignToothTypes();
        return;
    }

    std::vector<int> remaining;
    for (int m = 0; m < static_cast<int>(Members.size()); ++m)
        if (m != LabelledMember && OnArch[m])
            remaining.push_back(m);
    double normal[3];
    Arch.GetNormal(normal);
    std::vector<int> stack {LabelledMember};
    std::vector<double> steps;
    double mean = 0;
    double deviation = 0;
    double lastForward[3] = {0, 0, 0};
    double lastBackward[3] = {0, 0, 0};

    while (!stack.empty() && !remaining.empty()) {
        const int c = stack.back();
        stack.pop_back();
        double pc[3];
        Centres->GetPoint(c, pc);

        // Nearest first; of two members at the same distance only the later
        // one in the remaining list keeps its place.
        std::map<double, int> byDistance;
        for (int m : remaining) {
            double p[3];
            Centres->GetPoint(m, p);
            const double d2 = (p[0] - pc[0]) * (p[0] - pc[0]) + (p[1] - pc[1]) * (p[1] - pc[1]) +
                              (p[2] - pc[2]) * (p[2] - pc[2]);
            byDistance[d2] = m;
        }
        std::vector<int> ordered;
        for (const auto& entry : byDistance)
            ordered.push_back(entry.second);
        const int candidateCount = std::min<int>(2, static_cast<int>(ordered.size()));
        int candidates[2] = {-1, -1};
        for (int k = 0; k < candidateCount; ++k)
            candidates[k] = ordered[k];
        remaining.assign(ordered.begin() + candidateCount, ordered.end());

        bool accepted[2] = {false, false};
        double side[2] = {0, 0};
        int best = -1;
        double bestSize = 0;
        for (int k = 0; k < candidateCount; ++k) {
            const int member = candidates[k];
            double pk[3];
            Centres->GetPoint(member, pk);
            double e[3] = {pk[0] - pc[0], pk[1] - pc[1], pk[2] - pc[2]};
            const double d = std::sqrt(Dot(e, e));
            // The side of a step is decided in the arch's plane: how much
            // higher or lower the next piece stands must not count.
            const double height = Dot(e, normal);
            for (int i = 0; i < 3; ++i)
                e[i] -= height * normal[i];
            Normalize(e);
            double t[3];
            GetArchDirection(pk, t);

            double middle[3];
            for (int i = 0; i < 3; ++i)
                middle[i] = (pc[i] + pk[i]) / 2;
            // Steps grow from the incisors to the molars (about 6 to 11 mm):
            // a few near-equal first steps must not refuse the longer ones, so
            // the deviation counts as at least a quarter of the mean step.
            const double spread = std::max(deviation, kLeastStepSpread * mean);
            // A step whose middle lies far inside or outside the arch crosses
            // it: the candidate is no neighbour along the arch.
            const bool crossesArch = Arch.DistanceFromCurve(middle) > kCrossingShare * ArchSpan;
            if (crossesArch || (mean != 0 && deviation != 0 && std::fabs(d - mean) > 8 * spread)) {
                remaining.push_back(member);
                continue;
            }
            const double s = (Dot(t, e) < 0 ? -1.0 : 1.0) / d;
            if ((s > 0 && Dot(e, lastForward) < 0) || (s < 0 && Dot(e, lastBackward) < 0)) {
                qDebug().noquote() << QString(19, ' ') + "SegmentGroup::BuildNeighbors: Path Reversal Detected for " +
                                          QString::number(member);
                remaining.push_back(member);
                continue;
            }
            accepted[k] = true;
            side[k] = s;
            double* last = s > 0 ? lastForward : lastBackward;
            for (int i = 0; i < 3; ++i)
                last[i] = e[i];
            if (std::fabs(s) > bestSize) {
                bestSize = std::fabs(s);
                best = k;
            }
            const double n = static_cast<double>(steps.size());
            mean = (n * mean + d) / (n + 1);
            steps.push_back(d);
            double sum = 0;
            for (double x : steps)
                sum += (x - mean) * (x - mean);
            deviation = std::sqrt(sum / static_cast<double>(steps.size()));
        }
        if (best < 0)
            continue;

        const int other = 1 - best;
        const int b = candidates[best];
        const bool otherAccepted = other < candidateCount && accepted[other];
        bool otherJoined = false;
        if (side[best] > 0) {
            ChainB.push_back(b);
            if (otherAccepted && side[other] <= 0) {
                ChainA.push_back(candidates[other]);
                otherJoined = true;
            }
        } else {
            ChainA.push_back(b);
            if (otherAccepted && side[other] >= 0) {
                ChainB.push_back(candidates[other]);
                otherJoined = true;
            }
        }
        if (otherAccepted && !otherJoined)
            remaining.push_back(candidates[other]);
        if (otherJoined)
            stack.push_back(candidates[other]);
        stack.push_back(b);
    }
    AssignToothTypes();
}

void SegmentGroup::AssignToothTypes()
{
    if (LabelledMember < 0 || LabelledMember >= static_cast<int>(Members.size()))
        return;
    const int p = (*Rows)[Members[LabelledMember]].SegmentType;
    // An anchor without a tooth type, or a piece off the arch, numbers
    // nothing, and no earlier numbering stays.
    if (p < FirstToothSegment || p > LastToothSegment ||
        (OnArch.size() == Members.size() && !OnArch[LabelledMember])) {
        ClearAutomaticTypes();
        return;
    }
    // Which chain is the patient's right is decided afresh for each type of
    // the anchor: the chains themselves stay as the walk found them, so that
    // a corrected type numbers from the arch.
    const std::vector<int>* right = &ChainA;
    const std::vector<int>* left = &ChainB;
    if (ExchangeSides(p))
        std::swap(right, left);

    // This numbering is the only automatic one of the file: types of an
    // earlier one go, also on pieces this walk did not reach, and no type a
    // tooth of the file holds by hand is given again. A type on the gum
    // plate only shows: the tooth that the count gives it keeps it.
    std::set<std::string> files;
    std::set<int> offArch;
    for (int m = 0; m < static_cast<int>(Members.size()); ++m) {
        files.insert((*Rows)[Members[m]].FileName);
        if (m < static_cast<int>(OnArch.size()) && !OnArch[m])
            offArch.insert(Members[m]);
    }
    std::set<int> handTypes;
    for (int i = 0; i < static_cast<int>(Rows->size()); ++i) {
        ImportListEntry& row = (*Rows)[i];
        if (!files.count(row.FileName))
            continue;
        if (row.AutoAssigned) {
            row.SegmentType = NoSegment;
            row.AutoAssigned = false;
        } else if (IsHandSetTooth(row) && !offArch.count(i)) {
            handTypes.insert(row.SegmentType);
        }
    }
    NumberSide(*right, p, -1, handTypes);
    NumberSide(*left, p, +1, handTypes);
}

bool SegmentGroup::ExchangeSides(int anchorType) const
{
    // The types set by hand say which side is which: a type below the
    // anchor's lies towards the patient's right of it. Only where they
    // cannot tell (none set, or as many for either way) do the model's axes
    // and the chains' sizes decide: ChainA runs towards the patient's right
    // as the axes tell it, and a chain over its side's capacity says the
    // labelled tooth sees the sides the other way round, so they are
    // exchanged, unless the exchange would place fewer members.
    const int against = HandTypesAgainst(ChainA, anchorType, -1) + HandTypesAgainst(ChainB, anchorType, +1);
    const int againstExchanged = HandTypesAgainst(ChainB, anchorType, -1) + HandTypesAgainst(ChainA, anchorType, +1);
    if (against != againstExchanged)
        return againstExchanged < against;
    const int capacityA = anchorType - FirstToothSegment, capacityB = LastToothSegment - anchorType;
    const auto placed = [capacityA, capacityB](const std::vector<int>& right, const std::vector<int>& left) {
        return std::min(static_cast<int>(right.size()), capacityA) + std::min(static_cast<int>(left.size()), capacityB);
    };
    const bool overCapacity = static_cast<int>(ChainA.size()) > capacityA || static_cast<int>(ChainB.size()) > capacityB;
    return overCapacity && placed(ChainB, ChainA) >= placed(ChainA, ChainB);
}

int SegmentGroup::HandTypesAgainst(const std::vector<int>& chain, int anchorType, int step) const
{
    return static_cast<int>(std::count_if(chain.begin(), chain.end(), [&](int member) {
        const ImportListEntry& row = (*Rows)[Members[member]];
        return IsHandSetTooth(row) && step * (row.SegmentType - anchorType) < 0;
    }));
}

void SegmentGroup::NumberSide(const std::vector<int>& chain, int anchorType, int step, const std::set<int>& handTypes)
{
    // A type set by hand on the other side of the anchor's than this side
    // runs (the labels contradict each other): the numbering gives this side
    // nothing, rather than types of both sides.
    if (HandTypesAgainst(chain, anchorType, step) > 0)
        return;
    // Outward from the anchor each piece is counted on from the last type
    // set by hand that was met in order (the reference). The next such type
    // must match the count: when it does not (a tooth missing or one too
    // many between them), or when it stands out of order, the two contradict
    // each other and the pieces between them take no type.
    int reference = anchorType;
    int referenceAt = 0;
    std::vector<std::pair<int, int>> counted; // member and its place since the reference
    auto give = [&](int member, int at) {
        const int type = reference + step * (at - referenceAt);
        ImportListEntry& row = (*Rows)[Members[member]];
        // A piece marked as soft tissue keeps that, and a skipped one shows
        // no type: either only takes its place.
        if (type < FirstToothSegment || type > LastToothSegment || handTypes.count(type) ||
            row.SegmentType != NoSegment || row.Skip)
            return;
        row.SegmentType = static_cast<ModelSegmentType>(type);
        row.AutoAssigned = true;
    };
    for (int i = 0; i < static_cast<int>(chain.size()); ++i) {
        const int at = i + 1;
        const ImportListEntry& row = (*Rows)[Members[chain[i]]];
        if (!IsHandSetTooth(row)) {
            counted.emplace_back(chain[i], at);
            continue;
        }
        const int type = row.SegmentType;
        if (step * (type - reference) > 0) {
            if (type == reference + step * (at - referenceAt))
                for (const auto& [member, place] : counted)
                    give(member, place);
            reference = type;
            referenceAt = at;
        }
        counted.clear();
    }
    for (const auto& [member, place] : counted)
        give(member, place);
}

bool SegmentGroup::TouchesRowsFrom(int firstRow) const
{
    return std::any_of(Members.begin(), Members.end(), [firstRow](int row) { return row >= firstRow; });
}
