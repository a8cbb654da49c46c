#pragma once
// Generated triangle meshes for the integrity benchmark.

#include <array>
#include <cstdint>
#include <vector>

#include <vtkSmartPointer.h>

class vtkPolyData;

struct TriangleMesh {
    std::vector<double> xyz;                     // 3 per point
    std::vector<std::array<int64_t, 3>> triangles;
};

// A closed geodesic sphere of 20 f^2 triangles, every point moved along its
// radius by up to noise times the edge length.
TriangleMesh NoisySphere(int f, double radius, const std::array<double, 3>& centre,
                         double noise, unsigned seed);
// VTK's parametric Boy surface at resolution r x r (about 2 r^2 triangles).
TriangleMesh BoySurface(int r);
// A paraboloid cap over an n x n grid with nine round holes.
TriangleMesh DiscWithHoles(int n);
// Both meshes in one (the second's point ids follow the first's).
TriangleMesh Join(const TriangleMesh& a, const TriangleMesh& b);

// As a poly data with float points, as scans are read.
vtkSmartPointer<vtkPolyData> ToPolyData(const TriangleMesh& mesh);
