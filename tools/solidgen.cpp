// Writes the vertex and index tables of the built-in solids (plane, cube, sphere, cylinder, rounded cube, cone) as
// C++ source, so that a solid copies constant tables instead of building its mesh when it is made.
//
//   solidgen <output.cpp>
//
// Every solid is unit-sized and centred: positions span -0.5 .. 0.5. Triangles are listed clockwise seen from the
// side their normal points to. A vertex normal is the unnormalised sum of the normals (edge cross products) of the
// triangles around its position on the same smooth surface; a vertex is repeated where a hard edge, a texture seam
// or a pole needs its own normal or texture coordinate.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;

struct V3 {
  double X = 0, Y = 0, Z = 0;
};
V3 operator+(V3 A, V3 B) { return {A.X + B.X, A.Y + B.Y, A.Z + B.Z}; }
V3 operator-(V3 A, V3 B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z}; }
V3 operator*(V3 A, double S) { return {A.X * S, A.Y * S, A.Z * S}; }
double Dot(V3 A, V3 B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; }
V3 Cross(V3 A, V3 B) { return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X}; }
double Length(V3 A) { return std::sqrt(Dot(A, A)); }

struct TVertex {
  V3 P;
  double U = 0, V = 0;
  // Vertices of one smooth surface share normals by position; hard edges separate surfaces.
  int Surface = 0;
  V3 N;
};

// Exits with a message: a table that breaks its own rules must never be written.
[[noreturn]] void Fail(const std::string& What) {
  std::cerr << "solidgen: " << What << "\n";
  std::exit(1);
}

class TSolid {
 public:
  explicit TSolid(std::string AName) : Name(std::move(AName)) {}

  int Add(V3 P, double U, double V, int Surface) {
    // Rounding noise of the trigonometry would make mirrored coordinates differ in their last bit.
    auto clean = [](double C) { return std::round(C * 1e12) / 1e12; };
    Vertices.push_back({{clean(P.X), clean(P.Y), clean(P.Z)}, clean(U), clean(V), Surface, {}});
    return int(Vertices.size()) - 1;
  }

  // The normal of A, B, C as the renderer takes it: clockwise seen from where it points.
  V3 FaceNormal(int A, int B, int C) const {
    const V3 a = Vertices[size_t(A)].P, b = Vertices[size_t(B)].P, c = Vertices[size_t(C)].P;
    return Cross(c - a, b - a);
  }

  // A triangle facing Outward: listed as given when it does, turned over otherwise. Degenerate ones stay as given.
  void Triangle(int A, int B, int C, V3 Outward) {
    if (Dot(FaceNormal(A, B, C), Outward) < 0) std::swap(B, C);
    Indices.insert(Indices.end(), {A, B, C});
  }
  // A, B, C, D in order around the quad; split along A-C.
  void Quad(int A, int B, int C, int D, V3 Outward) {
    Triangle(A, B, C, Outward);
    Triangle(A, C, D, Outward);
  }

  // Repeats, with U - 1, every vertex with U above 0.5 in a triangle whose U spans more than half the texture, so
  // the triangle does not run back across it. Degenerate triangles are left: they cover nothing.
  void WrapSeam() {
    std::map<int, int> wrapped;
    for (size_t t = 0; t < Indices.size(); t += 3) {
      const int a = Indices[t], b = Indices[t + 1], c = Indices[t + 2];
      if (Length(FaceNormal(a, b, c)) < 1e-12) continue;
      const double lo = std::min({U(a), U(b), U(c)}), hi = std::max({U(a), U(b), U(c)});
      if (hi - lo <= 0.5) continue;
      for (size_t k = t; k < t + 3; ++k) {
        const int i = Indices[k];
        if (U(i) <= 0.5) continue;
        auto it = wrapped.find(i);
        if (it == wrapped.end()) {
          TVertex copy = Vertices[size_t(i)];
          copy.U -= 1;
          Vertices.push_back(copy);
          it = wrapped.emplace(i, int(Vertices.size()) - 1).first;
        }
        Indices[k] = it->second;
      }
    }
  }

  void SumNormals() {
    // Positions are compared after rounding to the tables' single precision.
    auto key = [](const TVertex& V) {
      return std::make_tuple(V.Surface, float(V.P.X), float(V.P.Y), float(V.P.Z));
    };
    std::map<std::tuple<int, float, float, float>, V3> sums;
    for (size_t t = 0; t < Indices.size(); t += 3) {
      const V3 n = FaceNormal(Indices[t], Indices[t + 1], Indices[t + 2]);
      for (size_t k = t; k < t + 3; ++k) {
        V3& s = sums[key(Vertices[size_t(Indices[k])])];
        s = s + n;
      }
    }
    for (TVertex& v : Vertices) v.N = sums[key(v)];
  }

  // The rules every table keeps, checked before anything is written.
  void Check(int WantVertices, int WantIndices, V3 (*Outward)(V3 Centroid)) const {
    if (int(Vertices.size()) != WantVertices)
      Fail(Name + ": " + std::to_string(Vertices.size()) + " vertices, not " + std::to_string(WantVertices));
    if (int(Indices.size()) != WantIndices)
      Fail(Name + ": " + std::to_string(Indices.size()) + " indices, not " + std::to_string(WantIndices));
    std::vector<bool> used(Vertices.size());
    for (int i : Indices) used[size_t(i)] = true;
    for (size_t i = 0; i < Vertices.size(); ++i) {
      const TVertex& v = Vertices[i];
      for (double c : {v.P.X, v.P.Y, v.P.Z})
        if (!(c >= -0.5 - 1e-9 && c <= 0.5 + 1e-9)) Fail(Name + ": vertex " + std::to_string(i) + " outside the box");
      if (!used[i]) Fail(Name + ": vertex " + std::to_string(i) + " is in no triangle");
      if (Dot(v.N, Outward(v.P)) <= 0) Fail(Name + ": the normal of vertex " + std::to_string(i) + " points inward");
    }
    for (size_t t = 0; t < Indices.size(); t += 3) {
      const V3 n = FaceNormal(Indices[t], Indices[t + 1], Indices[t + 2]);
      if (Length(n) < 1e-12) continue;
      const V3 c = (Vertices[size_t(Indices[t])].P + Vertices[size_t(Indices[t + 1])].P +
                    Vertices[size_t(Indices[t + 2])].P) *
                   (1.0 / 3);
      if (Dot(n, Outward(c)) <= 0) Fail(Name + ": triangle " + std::to_string(t / 3) + " faces inward");
    }
  }

  double U(int I) const { return Vertices[size_t(I)].U; }

  std::string Name;
  std::vector<TVertex> Vertices;
  std::vector<int> Indices;
};

V3 AwayFromCentre(V3 P) { return P; }
V3 AlongZ(V3) { return {0, 0, 1}; }

// The fractional part in [0, 1), with values a rounding step below 1 taken as 0.
double Wrap(double U) {
  U -= std::floor(U);
  return U > 1 - 1e-9 ? 0 : U;
}

// An 11 x 11 grid in z = -0.5, rows from the bottom, facing +Z.
TSolid Plane() {
  TSolid s("Plane");
  for (int r = 0; r <= 10; ++r)
    for (int c = 0; c <= 10; ++c) {
      const double x = -0.5 + 0.1 * c, y = -0.5 + 0.1 * r;
      s.Add({x, y, -0.5}, x + 0.5, 0.5 - y, 0);
    }
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c) {
      const int a = r * 11 + c;
      s.Indices.insert(s.Indices.end(), {a + 11, a + 12, a, a + 1, a, a + 12});
    }
  s.SumNormals();
  s.Check(121, 600, AlongZ);
  return s;
}

// The unit box's surface in 6 x 6 x 7 cells: the face z = -0.5, the face z = +0.5, the side rings between them,
// then the side vertices the rings and faces cannot share (face edges and the side corners).
TSolid Cube() {
  TSolid s("Cube");
  constexpr int NX = 6, NZ = 7;
  enum { Low = 0, High = 1, FirstSide = 2 };
  auto grid = [](int I) { return -0.5 + double(I) / NX; };
  auto level = [](int K) { return -0.5 + double(K) / NZ; };
  int lowFace[NX + 1][NX + 1], highFace[NX + 1][NX + 1];
  for (int face = 0; face < 2; ++face)
    for (int r = 0; r <= NX; ++r)
      for (int c = 0; c <= NX; ++c) {
        const double x = grid(c), y = grid(r);
        if (face == 0)
          lowFace[r][c] = s.Add({x, y, -0.5}, 0.5 - x, 0.5 - y, Low);
        else
          highFace[r][c] = s.Add({x, y, 0.5}, x + 0.5, 0.5 - y, High);
      }
  // The sides in turn about Z, counter-clockwise seen from +Z, each from its start corner.
  const V3 corners[5] = {{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}, {-0.5, -0.5, 0}};
  auto sidePoint = [&](int Side, int J, int K) {
    return corners[Side] + (corners[Side + 1] - corners[Side]) * (double(J) / NX) + V3{0, 0, level(K)};
  };
  int side[4][NX + 1][NZ + 1];
  for (int k = 1; k < NZ; ++k)
    for (int sd = 0; sd < 4; ++sd)
      for (int j = 0; j < NX; ++j)
        side[sd][j][k] = s.Add(sidePoint(sd, j, k), double(j) / NX, 0.5 - level(k), FirstSide + sd);
  for (int k = 1; k < NZ; ++k)
    for (int sd = 0; sd < 4; ++sd) side[sd][NX][k] = s.Add(sidePoint(sd, NX, k), 1, 0.5 - level(k), FirstSide + sd);
  for (int k : {0, NZ})
    for (int sd = 0; sd < 4; ++sd)
      for (int j = 0; j <= NX; ++j)
        side[sd][j][k] = s.Add(sidePoint(sd, j, k), double(j) / NX, 0.5 - level(k), FirstSide + sd);

  for (int r = 0; r < NX; ++r)
    for (int c = 0; c < NX; ++c) {
      s.Quad(lowFace[r][c], lowFace[r][c + 1], lowFace[r + 1][c + 1], lowFace[r + 1][c], {0, 0, -1});
      s.Quad(highFace[r][c], highFace[r][c + 1], highFace[r + 1][c + 1], highFace[r + 1][c], {0, 0, 1});
    }
  for (int sd = 0; sd < 4; ++sd) {
    const V3 mid = sidePoint(sd, NX / 2, NZ / 2);
    const V3 out{mid.X, mid.Y, 0};
    for (int k = 0; k < NZ; ++k)
      for (int j = 0; j < NX; ++j)
        s.Quad(side[sd][j][k], side[sd][j + 1][k], side[sd][j + 1][k + 1], side[sd][j][k + 1], out);
  }
  s.SumNormals();
  s.Check(322, 1440, AwayFromCentre);
  return s;
}

// A geodesic sphere: the icosahedron with its poles on Z, every face cut into 36 triangles and the new points
// pushed out onto the sphere. Longitude gives U (0.5 towards +X, growing towards +Y), the angle from +Z gives V.
TSolid Sphere() {
  TSolid s("Sphere");
  constexpr int F = 6;
  constexpr double R = 0.5;
  std::vector<V3> points;
  const double ringZ = R / std::sqrt(5.0), ringR = 2 * R / std::sqrt(5.0);
  points.push_back({0, 0, R});
  for (int i = 0; i < 5; ++i) {
    const double a = (36 + 72 * i) * Pi / 180;
    points.push_back({ringR * std::cos(a), ringR * std::sin(a), ringZ});
  }
  for (int i = 0; i < 5; ++i) {
    const double a = (72 * i) * Pi / 180;
    points.push_back({ringR * std::cos(a), ringR * std::sin(a), -ringZ});
  }
  points.push_back({0, 0, -R});
  const int north = 0, south = 11;
  auto upper = [](int I) { return 1 + (I % 5 + 5) % 5; };
  auto lower = [](int I) { return 6 + (I % 5 + 5) % 5; };
  std::vector<std::array<int, 3>> faces;
  for (int i = 0; i < 5; ++i) {
    faces.push_back({north, upper(i), upper(i + 1)});
    faces.push_back({upper(i), lower(i + 1), upper(i + 1)});
    faces.push_back({lower(i + 1), upper(i), lower(i)});
    faces.push_back({south, lower(i), lower(i + 1)});
  }

  auto onSphere = [&](V3 P) { return P * (R / Length(P)); };
  auto texture = [&](V3 P, double& U, double& V) {
    const double lon = std::atan2(P.Y, P.X) * 180 / Pi;
    U = Wrap(0.5 + lon / 360);
    V = std::acos(std::clamp(P.Z / R, -1.0, 1.0)) / Pi;
  };
  auto add = [&](V3 P) {
    double u, v;
    texture(P, u, v);
    return s.Add(P, u, v, 0);
  };
  for (const V3& p : points) add(p);
  // Points inside an edge, shared by its two faces: keyed by the edge's ends in order.
  std::map<std::pair<int, int>, std::vector<int>> edgePoints;
  auto edge = [&](int A, int B) -> std::vector<int> {
    const bool turned = A > B;
    const std::pair<int, int> key{std::min(A, B), std::max(A, B)};
    auto it = edgePoints.find(key);
    if (it == edgePoints.end()) {
      std::vector<int> ids;
      for (int k = 1; k < F; ++k)
        ids.push_back(add(onSphere(points[size_t(key.first)] * (1 - double(k) / F) +
                                   points[size_t(key.second)] * (double(k) / F))));
      it = edgePoints.emplace(key, ids).first;
    }
    std::vector<int> ids = it->second;
    if (turned) std::reverse(ids.begin(), ids.end());
    return ids;
  };
  for (const auto& f : faces)
    for (int e = 0; e < 3; ++e) edge(f[size_t(e)], f[size_t((e + 1) % 3)]);

  for (const auto& f : faces) {
    // Point (i, j) lies i steps from A towards B and j steps towards C.
    const int A = f[0], B = f[1], C = f[2];
    const std::vector<int> ab = edge(A, B), ac = edge(A, C), bc = edge(B, C);
    std::vector<std::vector<int>> at(F + 1, std::vector<int>(F + 1, -1));
    for (int i = 0; i <= F; ++i)
      for (int j = 0; i + j <= F; ++j) {
        if (i == 0 && j == 0)
          at[0][0] = A;
        else if (i == F)
          at[F][0] = B;
        else if (j == F)
          at[0][F] = C;
        else if (j == 0)
          at[size_t(i)][0] = ab[size_t(i - 1)];
        else if (i == 0)
          at[0][size_t(j)] = ac[size_t(j - 1)];
        else if (i + j == F)
          at[size_t(i)][size_t(j)] = bc[size_t(j - 1)];
        else
          at[size_t(i)][size_t(j)] =
              add(onSphere(points[size_t(A)] + (points[size_t(B)] - points[size_t(A)]) * (double(i) / F) +
                           (points[size_t(C)] - points[size_t(A)]) * (double(j) / F)));
      }
    for (int i = 0; i < F; ++i)
      for (int j = 0; i + j < F; ++j) {
        const int p = at[size_t(i)][size_t(j)], q = at[size_t(i + 1)][size_t(j)], r = at[size_t(i)][size_t(j + 1)];
        s.Triangle(p, q, r, s.Vertices[size_t(p)].P);
        if (i + j + 1 < F) {
          const int t = at[size_t(i + 1)][size_t(j + 1)];
          s.Triangle(q, t, r, s.Vertices[size_t(q)].P);
        }
      }
  }
  s.WrapSeam();
  // A pole has no longitude: each triangle around it gets a copy with the mean U of its other two corners.
  for (int pole : {north, south}) {
    bool first = true;
    for (size_t t = 0; t < s.Indices.size(); t += 3)
      for (size_t k = t; k < t + 3; ++k) {
        if (s.Indices[k] != pole) continue;
        const int o1 = s.Indices[t + (k - t + 1) % 3], o2 = s.Indices[t + (k - t + 2) % 3];
        const double u = (s.U(o1) + s.U(o2)) / 2;
        if (first) {
          s.Vertices[size_t(pole)].U = u;
          first = false;
        } else {
          TVertex copy = s.Vertices[size_t(pole)];
          copy.U = u;
          s.Vertices.push_back(copy);
          s.Indices[k] = int(s.Vertices.size()) - 1;
        }
      }
  }
  s.SumNormals();
  s.Check(387, 2160, AwayFromCentre);
  return s;
}

// Rings about the X axis from Ring(0) to Ring(Rings - 1), Segments around, closed: U starts at AtStart and grows by
// 1 / Segments per segment. Returns the index of each ring's first vertex; vertex k of a ring is first + k.
std::vector<int> AddRings(TSolid& S, int Rings, int Segments, double (*RingX)(int), double (*Radius)(int),
                          double (*Angle)(int), double UStart, double (*RingV)(double X), V3 (*Point)(double, double,
                                                                                                          double)) {
  std::vector<int> first;
  for (int r = 0; r < Rings; ++r) {
    first.push_back(int(S.Vertices.size()));
    const double x = RingX(r);
    for (int k = 0; k < Segments; ++k)
      S.Add(Point(x, Radius(r), Angle(k)), Wrap(UStart + double(k) / Segments), RingV(x), 0);
  }
  return first;
}

// A fan of Segments triangles around Centre joining the rim points of ring R, facing along Normal, its rim
// repeated with the ring's texture coordinates and the cap's own normal.
void AddCap(TSolid& S, int RingFirst, int Segments, V3 Centre, V3 Normal, int Surface) {
  std::vector<int> rim;
  for (int k = 0; k < Segments; ++k) {
    const TVertex& v = S.Vertices[size_t(RingFirst + k)];
    rim.push_back(S.Add(v.P, v.U, v.V, Surface));
  }
  const int centre = S.Add(Centre, 0.5, S.Vertices[size_t(RingFirst)].V, Surface);
  for (int k = 0; k < Segments; ++k) S.Triangle(centre, rim[size_t(k)], rim[size_t((k + 1) % Segments)], Normal);
}

// The axis along X: an 18-gon stretched in Y to span -0.5 .. 0.5, six rings, a fan at each end.
TSolid Cylinder() {
  TSolid s("Cylinder");
  constexpr int Segments = 18, Rings = 6;
  const auto first = AddRings(
      s, Rings, Segments, [](int R) { return 0.5 - 0.2 * R; }, [](int) { return 0.5; },
      [](int K) { return 20.0 * K; }, 0.75, [](double X) { return X + 0.5; },
      [](double X, double Radius, double Degrees) {
        const double a = Degrees * Pi / 180;
        return V3{X, Radius * std::sin(a) / std::sin(80 * Pi / 180), Radius * std::cos(a)};
      });
  for (int r = 0; r + 1 < Rings; ++r)
    for (int k = 0; k < Segments; ++k) {
      const int k1 = (k + 1) % Segments;
      const V3 mid = s.Vertices[size_t(first[size_t(r)] + k)].P;
      s.Quad(first[size_t(r)] + k, first[size_t(r)] + k1, first[size_t(r + 1)] + k1, first[size_t(r + 1)] + k,
             {0, mid.Y, mid.Z});
    }
  AddCap(s, first.front(), Segments, {0.5, 0, 0}, {1, 0, 0}, 1);
  AddCap(s, first.back(), Segments, {-0.5, 0, 0}, {-1, 0, 0}, 2);
  s.WrapSeam();
  s.SumNormals();
  s.Check(154, 648, AwayFromCentre);
  return s;
}

// The axis along X: the base circle at x = -0.5, rings narrowing to the apex at x = 0.5, which is repeated once
// per segment with the normal of its segment.
TSolid Cone() {
  TSolid s("Cone");
  constexpr int Segments = 20, Rings = 4;
  const auto first = AddRings(
      s, Rings, Segments, [](int R) { return -0.5 + 0.25 * R; }, [](int R) { return 0.5 - 0.125 * R; },
      [](int K) { return 18.0 * K; }, 0.75, [](double X) { return 0.5 - X; },
      [](double X, double Radius, double Degrees) {
        const double a = Degrees * Pi / 180;
        return V3{X, Radius * std::sin(a), -Radius * std::cos(a)};
      });
  std::vector<int> apex;
  for (int k = 0; k < Segments; ++k) apex.push_back(s.Add({0.5, 0, 0}, Wrap(0.75 + 0.05 * k), 0, 10 + k));
  for (int r = 0; r + 1 < Rings; ++r)
    for (int k = 0; k < Segments; ++k) {
      const int k1 = (k + 1) % Segments;
      const V3 p = s.Vertices[size_t(first[size_t(r)] + k)].P;
      s.Quad(first[size_t(r)] + k, first[size_t(r)] + k1, first[size_t(r + 1)] + k1, first[size_t(r + 1)] + k,
             {0.5, p.Y, p.Z});
    }
  // The last band: its quads collapse onto the apex, one triangle of each covering nothing.
  const int last = first.back();
  for (int k = 0; k < Segments; ++k) {
    const int k1 = (k + 1) % Segments;
    const V3 p = s.Vertices[size_t(last + k)].P;
    s.Triangle(last + k, last + k1, apex[size_t(k)], {0.5, p.Y, p.Z});
    s.Indices.insert(s.Indices.end(), {last + k1, apex[size_t(k1)], apex[size_t(k)]});
  }
  AddCap(s, first.front(), Segments, {-0.5, 0, 0}, {-1, 0, 0}, 1);
  // The apex's own fan, as the tip of the rings' fan structure: every triangle is a point.
  for (int k = 0; k < Segments; ++k)
    s.Indices.insert(s.Indices.end(), {apex[0], apex[size_t((k + 1) % Segments)], apex[size_t(k)]});
  s.WrapSeam();
  s.SumNormals();
  s.Check(127, 600, AwayFromCentre);
  return s;
}

// The unit box with edges and corners rounded (radius 0.08, three steps of 30 degrees), made of its parts: eight
// corner patches, twelve edge strips and six flat quads. The side walls' band between z = -0.42 and 0.42 is
// textured around the perimeter, everything else projected along Z.
TSolid RoundCube() {
  TSolid s("RoundCube");
  constexpr double Radius = 0.08, Flat = 0.5 - Radius;
  constexpr int Steps = 3;
  // U of a Z edge's step I at corner (Sx, Sy): the share of the cross-section's perimeter from (-Flat, 0.5),
  // counter-clockwise seen from +Z (towards -X first). Step 0 lies on the X wall, the last step on the Y wall.
  const double arc = Pi / 2 * Radius, side = 2 * Flat, perimeter = 4 * (arc + side);
  auto bandU = [&](int Sx, int Sy, double T) {
    double along;
    if (Sx < 0 && Sy > 0)
      along = (Pi / 2 - T) * Radius;
    else if (Sx < 0)
      along = arc + side + T * Radius;
    else if (Sy < 0)
      along = 2 * (arc + side) + (Pi / 2 - T) * Radius;
    else
      along = 3 * (arc + side) + T * Radius;
    return along / perimeter;
  };
  auto projected = [](V3 P, double& U, double& V) {
    U = P.X + 0.5;
    V = P.Z >= 0 ? 0.5 - P.Y : 0.5 + P.Y;
  };
  auto addProjected = [&](V3 P) {
    double u, v;
    projected(P, u, v);
    return s.Add(P, u, v, 0);
  };
  auto addBand = [&](V3 P, double U) { return s.Add(P, U, (Flat - P.Z) / (2 * Flat), 0); };
  auto step = [&](int I) { return double(I) * Pi / 2 / Steps; };

  // Corners, (sx, sy, sz) each +-1: a patch of a sphere about (sx, sy, sz) x Flat, its pole along Z.
  const int order[8][3] = {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1},
                           {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}};
  int pole[8];
  for (int c = 0; c < 8; ++c)
    pole[c] = addProjected({order[c][0] * Flat, order[c][1] * Flat, order[c][2] * 0.5});
  for (int c = 0; c < 8; ++c) {
    const double sx = order[c][0], sy = order[c][1], sz = order[c][2];
    const V3 centre{sx * Flat, sy * Flat, sz * Flat};
    int ring[Steps + 1][Steps + 1];
    for (int lat = 1; lat <= Steps; ++lat)
      for (int lon = 0; lon <= Steps; ++lon) {
        const double t = step(lat), p = step(lon);
        ring[lat][lon] = addProjected(
            centre + V3{sx * std::sin(t) * std::cos(p), sy * std::sin(t) * std::sin(p), sz * std::cos(t)} * Radius);
      }
    for (int lon = 0; lon < Steps; ++lon) s.Triangle(pole[c], ring[1][lon], ring[1][lon + 1], centre);
    for (int lat = 1; lat < Steps; ++lat)
      for (int lon = 0; lon < Steps; ++lon)
        s.Quad(ring[lat][lon], ring[lat][lon + 1], ring[lat + 1][lon + 1], ring[lat + 1][lon], centre);
  }

  // Edges: Axis is the edge's direction (0 X, 1 Y, 2 Z), A and B the signs of the other two axes in order.
  std::map<std::tuple<int, int, int, int, int>, int> edgeEnd;  // (axis, a, b, end, step) -> vertex
  for (int axis = 0; axis < 3; ++axis)
    for (int a : {-1, 1})
      for (int b : {-1, 1}) {
        const int o1 = axis == 0 ? 1 : 0, o2 = axis == 2 ? 1 : 2;
        int id[2][Steps + 1];
        for (int end = 0; end < 2; ++end)
          for (int i = 0; i <= Steps; ++i) {
            double c[3];
            c[axis] = end == 0 ? -Flat : Flat;
            c[o1] = a * (Flat + Radius * std::cos(step(i)));
            c[o2] = b * (Flat + Radius * std::sin(step(i)));
            const V3 p{c[0], c[1], c[2]};
            id[end][i] = axis == 2 ? addBand(p, bandU(a, b, step(i))) : addProjected(p);
            edgeEnd[{axis, a, b, end, i}] = id[end][i];
          }
        double m[3];
        m[axis] = 0;
        m[o1] = a;
        m[o2] = b;
        for (int i = 0; i < Steps; ++i) s.Quad(id[0][i], id[0][i + 1], id[1][i + 1], id[1][i], {m[0], m[1], m[2]});
      }

  // Flat faces. Z faces join the corner poles; the side walls join the Z edges' ends.
  auto corner = [&](int Sx, int Sy, int Sz) {
    for (int c = 0; c < 8; ++c)
      if (order[c][0] == Sx && order[c][1] == Sy && order[c][2] == Sz) return pole[c];
    return -1;
  };
  for (int sz : {1, -1})
    s.Quad(corner(-1, 1, sz), corner(1, 1, sz), corner(1, -1, sz), corner(-1, -1, sz), {0, 0, double(sz)});
  // A Z edge's step 0 lies on the X wall (o1 = X), its last step on the Y wall.
  auto wallX = [&](int Sx, int Sy, int End) { return edgeEnd[{2, Sx, Sy, End, 0}]; };
  auto wallY = [&](int Sx, int Sy, int End) { return edgeEnd[{2, Sx, Sy, End, Steps}]; };
  for (int sx : {-1, 1}) s.Quad(wallX(sx, -1, 0), wallX(sx, 1, 0), wallX(sx, 1, 1), wallX(sx, -1, 1), {double(sx), 0, 0});
  s.Quad(wallY(-1, -1, 0), wallY(1, -1, 0), wallY(1, -1, 1), wallY(-1, -1, 1), {0, -1, 0});
  // The +Y wall ends where the band's U started: its corner at -X takes U = 1.
  auto atEnd = [&](int I) {
    TVertex copy = s.Vertices[size_t(I)];
    copy.U = 1;
    s.Vertices.push_back(copy);
    return int(s.Vertices.size()) - 1;
  };
  const int seamLow = atEnd(wallY(-1, 1, 0)), seamHigh = atEnd(wallY(-1, 1, 1));
  s.Quad(seamLow, wallY(1, 1, 0), wallY(1, 1, 1), seamHigh, {0, 1, 0});
  s.SumNormals();
  s.Check(202, 612, AwayFromCentre);
  return s;
}

// Shortest text that reads back as the same single, always with a decimal point or exponent.
std::string FloatText(double D) {
  float f = float(D);
  if (f == 0) f = 0;  // no negative zero
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  if (ec != std::errc()) Fail("number");
  std::string t(buf, end);
  if (t.find_first_of(".e") == std::string::npos) t += ".0";
  return t + "f";
}

void Write(std::ostream& Out, const TSolid& S) {
  Out << "const TdxTexVertexNormal " << S.Name << "Vertices[" << S.Vertices.size() << "] = {\n";
  for (const TVertex& v : S.Vertices)
    Out << "    {" << FloatText(v.P.X) << ", " << FloatText(v.P.Y) << ", " << FloatText(v.P.Z) << ", "
        << FloatText(v.N.X) << ", " << FloatText(v.N.Y) << ", " << FloatText(v.N.Z) << ", " << FloatText(v.U) << ", "
        << FloatText(v.V) << "},\n";
  Out << "};\n";
  Out << "const uint16_t " << S.Name << "Indices[" << S.Indices.size() << "] = {";
  for (size_t i = 0; i < S.Indices.size(); ++i) Out << (i % 18 == 0 ? "\n    " : " ") << S.Indices[i] << ",";
  Out << "\n};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: solidgen <output.cpp>\n";
    return 2;
  }
  const TSolid solids[] = {Plane(), Cube(), Sphere(), Cylinder(), RoundCube(), Cone()};
  std::ostringstream out;
  out << "// Written by tools/solidgen.cpp at build time.\n"
         "#include \"objects/SolidTables.h\"\n\n"
         "namespace {\n\n";
  for (const TSolid& s : solids) Write(out, s);
  out << "}  // namespace\n\n";
  for (const TSolid& s : solids)
    out << "const TdxSolidTable " << s.Name << "Table{" << s.Name << "Vertices, " << s.Name << "Indices};\n";
  std::ofstream file(argv[1], std::ios::binary);
  file << out.str();
  if (!file.flush()) {
    std::cerr << "solidgen: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
