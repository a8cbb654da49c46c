/*
 * Packs several textures into one atlas image. PackTextures places each (width, height) on a
 * skyline, largest area first and possibly turned by 90 degrees. BuildTextureAtlas checks the mesh
 * and the textures, sizes and zeroes the atlas, and copies each texture's rows into its place. It
 * then rewrites the texture coordinates of each point whose "TextureLabel" is a valid index into
 * the textures vector, so the placements must stay in input order.
 */
#include "TextureAtlas.h"

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

std::vector<ImageInfo> PackTextures(const std::vector<std::pair<int, int>>& sizes, int& atlasWidth,
                                    int& atlasHeight)
{
    // infos stays in input order for the caller, while order only decides which texture is placed
    // next.
    std::vector<ImageInfo> infos(sizes.size());
    std::vector<size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), 0);
    for (size_t i = 0; i < sizes.size(); ++i) {
        infos[i].width = sizes[i].first;
        infos[i].height = sizes[i].second;
    }
    auto area = [&](size_t i) { return static_cast<long long>(infos[i].width) * infos[i].height; };
    // Largest area first; equal areas keep their input order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return area(a) > area(b); });

    // Skyline: (x, height) pairs in ascending x, each reaching to the next entry's x.
    std::vector<std::pair<long long, long long>> skyline{{0, 0}};
    // The right and top extents of everything placed so far; they become the atlas size.
    long long W = 0, H = 0;
    for (size_t index : order) {
        ImageInfo& info = infos[index];
        // Costs in 64 bits: large atlases would overflow an int.
        long long bestCost = std::numeric_limits<long long>::max();
        long long bestX = 0, bestY = 0;
        bool bestRotated = false;
        // Each skyline entry's left edge is tried as x, in both orientations. y is the highest
        // entry under [x, x + w), so the texture rests on everything it spans.
        for (size_t s = 0; s < skyline.size(); ++s) {
            for (int turn = 0; turn < 2; ++turn) {
                const long long w = turn ? info.height : info.width;
                const long long h = turn ? info.width : info.height;
                const long long x = skyline[s].first;
                long long y = skyline[s].second;
                for (size_t k = s + 1; k < skyline.size() && skyline[k].first < x + w; ++k)
                    y = std::max(y, skyline[k].second);
                // The cost is the squared distance from the origin to the texture's far corner,
                // which keeps the atlas growing towards a square. Example: with sizes (4,2) then
                // (2,2), the first texture costs 10 either way and stays unrotated at (0,0). The
                // second costs 10 at (0,2) against 26 at (4,0), so it goes on top.
                const long long cost = (x + w - 1) * (x + w - 1) + (y + h - 1) * (y + h - 1);
                // Strict less-than means that on equal costs the earliest skyline entry wins,
                // unrotated before rotated.
                if (cost < bestCost) {
                    bestCost = cost;
                    bestX = x;
                    bestY = y;
                    bestRotated = turn != 0;
                }
            }
        }
        info.x = int(bestX);
        info.y = int(bestY);
        info.rotated = bestRotated;
        const long long w = bestRotated ? info.height : info.width;
        const long long h = bestRotated ? info.width : info.height;
        // The skyline is rebuilt: entries left of bestX are kept and entries up to bestX + w are
        // dropped. The last dropped height carries on past the new right edge. Example: placing
        // (2,2) at (0,2) on {(0,2),(4,0)} gives {(0,4),(2,2),(4,0)}.
        std::vector<std::pair<long long, long long>> next;
        long long endHeight = 0;
        size_t k = 0;
        for (; k < skyline.size() && skyline[k].first <= bestX + w; ++k) {
            endHeight = skyline[k].second;
            if (skyline[k].first < bestX)
                next.push_back(skyline[k]);
        }
        next.push_back({bestX, bestY + h});
        next.push_back({bestX + w, endHeight});
        for (; k < skyline.size(); ++k)
            next.push_back(skyline[k]);
        skyline.swap(next);
        W = std::max(W, bestX + w);
        H = std::max(H, bestY + h);
    }
    // The extents are 64-bit and clamped so that the int outputs cannot wrap.
    atlasWidth = int(std::min<long long>(W, std::numeric_limits<int>::max()));
    atlasHeight = int(std::min<long long>(H, std::numeric_limits<int>::max()));
    return infos;
}

bool BuildTextureAtlas(vtkSmartPointer<vtkPolyData> mesh, std::vector<vtkSmartPointer<vtkImageData>> textures,
                       vtkSmartPointer<vtkImageData>* atlas)
{
    if (!mesh || textures.empty() || !atlas)
        return false;
    // With one texture and no atlas yet, the atlas is a deep copy of it and the mesh's coordinates
    // are left as they are.
    if (textures.size() == 1) {
        if (!textures[0])
            return false;
        if (!*atlas) {
            *atlas = vtkSmartPointer<vtkImageData>::New();
            (*atlas)->DeepCopy(textures[0]);
            return true;
        }
    }
    auto* labels = vtkIntArray::SafeDownCast(mesh->GetPointData()->GetArray("TextureLabel"));
    vtkDataArray* tcoords = mesh->GetPointData()->GetTCoords();
    // Every point must have a label and a two-component coordinate, because each point is read by
    // index below.
    if (!labels || !tcoords || tcoords->GetNumberOfComponents() < 2 ||
        tcoords->GetNumberOfTuples() < mesh->GetNumberOfPoints() || labels->GetNumberOfValues() < mesh->GetNumberOfPoints())
        return false;
    int components = 0;
    std::vector<std::pair<int, int>> sizes;
    for (const auto& texture : textures) {
        if (!texture || !texture->GetPointData()->GetScalars() || texture->GetScalarType() != VTK_UNSIGNED_CHAR)
            return false;
        const int c = texture->GetNumberOfScalarComponents();
        // The first texture fixes the component count that all the others must match.
        if (components == 0)
            components = c;
        if (c != components)
            return false;
        int dims[3];
        texture->GetDimensions(dims);
        if (dims[0] <= 0 || dims[1] <= 0)
            return false;
        sizes.push_back({dims[0], dims[1]});
    }

    int W = 0, H = 0;
    const std::vector<ImageInfo> infos = PackTextures(sizes, W, H);
    if (!*atlas)
        *atlas = vtkSmartPointer<vtkImageData>::New();
    vtkImageData* image = *atlas;
    image->Initialize();
    image->SetExtent(0, W - 1, 0, H - 1, 0, 0);
    image->SetOrigin(0, 0, 0);
    image->SetSpacing(1, 1, 1);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, components);
    auto* out = static_cast<unsigned char*>(image->GetScalarPointer());
    if (!out)
        return false;  // the atlas does not fit in memory
    const size_t pixel = size_t(components);
    // Gaps that no texture covers stay zero.
    std::memset(out, 0, size_t(W) * size_t(H) * pixel);

    for (size_t t = 0; t < textures.size(); ++t) {
        const ImageInfo& info = infos[t];
        int extent[6];
        textures[t]->GetExtent(extent);
        for (int r = 0; r < info.height; ++r) {
            const auto* row = static_cast<const unsigned char*>(
                textures[t]->GetScalarPointer(extent[0], extent[2] + r, extent[4]));
            // An unrotated row goes in whole, because atlas rows and texture rows store their
            // pixels in the same order.
            if (!info.rotated) {
                std::memcpy(out + (size_t(info.y + r) * size_t(W) + size_t(info.x)) * pixel, row,
                            size_t(info.width) * pixel);
                continue;
            }
            for (int c = 0; c < info.width; ++c) {
                // Rotated, source pixel (c, r) lands at atlas column x + height - 1 - r and row y
                // + c. Example: a 2x1 texture at (0,0) puts its pixels (0,0) and (1,0) at atlas
                // (0,0) and (0,1), one column wide and two rows tall.
                const size_t ax = size_t(info.x + info.height - 1 - r), ay = size_t(info.y + c);
                std::memcpy(out + (ay * size_t(W) + ax) * pixel, row + size_t(c) * pixel, pixel);
            }
        }
    }

    const double w = W, h = H;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const int label = labels->GetValue(i);
        // A point whose label names no texture keeps its coordinates unchanged.
        if (label < 0 || size_t(label) >= infos.size())
            continue;
        const ImageInfo& info = infos[size_t(label)];
        const double u = tcoords->GetComponent(i, 0), v = tcoords->GetComponent(i, 1);
        if (!info.rotated) {
            // The texture's unit square is scaled to its pixel size, shifted to its place and
            // divided by the atlas size. Example: u = 0.5 on a 4-wide texture at x = 0 in a 4-wide
            // atlas stays 0.5.
            tcoords->SetComponent(i, 0, (info.width * u + info.x) / w);
            tcoords->SetComponent(i, 1, (info.height * v + info.y) / h);
        } else {
            // This inverts the rotated copy: u runs along the atlas rows from y, and v runs back
            // along the columns from x + height.
            tcoords->SetComponent(i, 0, ((1 - v) * info.height + info.x) / w);
            tcoords->SetComponent(i, 1, (u * info.width + info.y) / h);
        }
    }
    tcoords->Modified();
    mesh->Modified();
    return true;
}
