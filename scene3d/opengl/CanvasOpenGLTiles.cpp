#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "bitmaps/Bitmap.h"
#include "classlib/Cpus.h"
#include "foundation/Crew.h"
#include "gl/Context.h"
#include "gl/OpenGL.h"
#include "opengl/CanvasOpenGL.h"
#include "opengl/CanvasOpenGL_p.h"

namespace {

using TVertex = TdxColorTexVertexNormal;

int32_t PowerOfTwoAtLeast(int32_t Value) {
  int32_t p = 1;
  while (p < Value) p *= 2;
  return p;
}

// A vertex's texel coordinate along one axis (0: s, 1: t) under the texture matrix M, as GL gives it (column
// first). The canvas loads affine matrices only.
float TexelOf(const TVertex& V, int Axis, const GLfloat* M) {
  return V.TU * M[Axis] + V.TV * M[4 + Axis] + M[12 + Axis];
}

// An order of vertices by their values alone: an edge is cut from the same end whichever polygon it bounds.
bool Before(const TVertex& A, const TVertex& B) {
  return std::tie(A.X, A.Y, A.Z, A.TU, A.TV, A.NX, A.NY, A.NZ, A.Color) <
         std::tie(B.X, B.Y, B.Z, B.TU, B.TV, B.NX, B.NY, B.NZ, B.Color);
}

// Where the edge PQ meets the plane of texel coordinate Plane on Axis, every attribute interpolated linearly.
// Computed from the edge's first end in the order above, so that the tiles on both sides of a seam, and the
// triangles on both sides of the edge, get the very same vertex.
TVertex Cut(const TVertex& P, const TVertex& Q, int Axis, float Plane, const GLfloat* M) {
  const bool swap = Before(Q, P);
  const TVertex& a = swap ? Q : P;
  const TVertex& b = swap ? P : Q;
  const float fa = TexelOf(a, Axis, M), fb = TexelOf(b, Axis, M);
  const float k = (Plane - fa) / (fb - fa);
  auto at = [k](float A, float B) { return A + k * (B - A); };
  TVertex v;
  v.X = at(a.X, b.X);
  v.Y = at(a.Y, b.Y);
  v.Z = at(a.Z, b.Z);
  v.NX = at(a.NX, b.NX);
  v.NY = at(a.NY, b.NY);
  v.NZ = at(a.NZ, b.NZ);
  v.Color = InterpolateColor3D(a.Color, b.Color, k);
  v.TU = at(a.TU, b.TU);
  v.TV = at(a.TV, b.TV);
  return v;
}

// At most a triangle's three vertices and one more per plane of a cell.
using TPolygon = std::array<TVertex, 8>;

// Keeps the part of In (N vertices) whose texel coordinate on Axis is at most Plane (Below) or at least it;
// vertices on the plane stay as they are, so a seam through a vertex cuts nothing there. Returns the count.
int Clip(const TPolygon& In, int N, TPolygon& Out, int Axis, float Plane, bool Below, const GLfloat* M) {
  int n = 0;
  for (int i = 0; i < N; ++i) {
    const TVertex& p = In[size_t(i)];
    const TVertex& q = In[size_t((i + 1) % N)];
    const float dp = Below ? Plane - TexelOf(p, Axis, M) : TexelOf(p, Axis, M) - Plane;
    const float dq = Below ? Plane - TexelOf(q, Axis, M) : TexelOf(q, Axis, M) - Plane;
    if (dp >= 0) Out[size_t(n++)] = p;
    if ((dp > 0 && dq < 0) || (dp < 0 && dq > 0)) Out[size_t(n++)] = Cut(p, q, Axis, Plane, M);
  }
  return n;
}

// The cells along one axis: -1 beyond the bitmap's first edge, the tiles 0 to Count - 1, and Count beyond its last
// edge. A tile's cell reaches half a texel past the bitmap's edge, where filtering still reads the edge alone.
struct TCells {
  int32_t Side, Count, Size;
  int Of(float V) const {
    if (V < -0.5f) return -1;
    if (V > float(Size) + 0.5f) return Count;
    if (!(V >= float(Side))) return 0;
    const float c = std::floor(V / float(Side));
    return c >= float(Count - 1) ? Count - 1 : int(c);
  }
  // The plane between cell I and cell I + 1.
  float After(int I) const {
    if (I < 0) return -0.5f;
    if (I >= Count - 1) return float(Size) + 0.5f;
    return float((I + 1) * Side);
  }
};

// Moves the vertex's texel coordinate on Axis to Value, keeping the other: beyond the bitmap every texel
// coordinate samples its edge alike.
void Pin(TVertex& V, int Axis, float Value, const GLfloat* M) {
  const float a = M[0], b = M[1], c = M[4], d = M[5];
  if (b == 0 && c == 0) {
    if (Axis == 0 && a != 0) V.TU = (Value - M[12]) / a;
    if (Axis == 1 && d != 0) V.TV = (Value - M[13]) / d;
    return;
  }
  const float det = a * d - b * c;
  if (det == 0) return;
  const float s = Axis == 0 ? Value : TexelOf(V, 0, M), t = Axis == 1 ? Value : TexelOf(V, 1, M);
  V.TU = ((s - M[12]) * d - (t - M[13]) * c) / det;
  V.TV = ((t - M[13]) * a - (s - M[12]) * b) / det;
}

// Splits [Lo, Hi) where the texture of side Size wraps and where the bitmap's range [0, Limit) starts or ends.
int Runs(int32_t Lo, int32_t Hi, int32_t Size, int32_t Limit, std::array<int32_t, 5>& Bounds) {
  int n = 0;
  Bounds[size_t(n++)] = Lo;
  const int32_t wrap = Lo - (Lo & (Size - 1)) + Size;
  for (int32_t cut : {0, Limit, wrap})
    if (cut > Lo && cut < Hi) Bounds[size_t(n++)] = cut;
  std::sort(Bounds.begin() + 1, Bounds.begin() + n);
  n = int(std::unique(Bounds.begin(), Bounds.begin() + n) - Bounds.begin());
  Bounds[size_t(n++)] = Hi;
  return n - 1;
}

// Uploads the bound tile's texels for the bitmap's columns [CLo, CHi) and rows [RLo, RHi), reaching at most one
// texel beyond the bitmap (where the edge's copies go).
void UploadWindow(const TdxBitmap& B, const TdxTextureTile& T, int32_t CLo, int32_t CHi, int32_t RLo, int32_t RHi) {
  const int32_t width = B.Width(), height = B.Height();
  std::array<int32_t, 5> xs{}, ys{};
  const int nx = Runs(CLo, CHi, T.TextureWidth, width, xs), ny = Runs(RLo, RHi, T.TextureHeight, height, ys);
  std::vector<uint32_t> column;
  for (int i = 0; i < nx; ++i)
    for (int k = 0; k < ny; ++k) {
      const int32_t a = xs[size_t(i)], b = xs[size_t(i + 1)], p = ys[size_t(k)], q = ys[size_t(k + 1)];
      const GLint jx = a & (T.TextureWidth - 1), jy = p & (T.TextureHeight - 1);
      const int32_t row = std::clamp(p, 0, height - 1);
      if (a >= 0 && a < width) {
        // Rows beyond the bitmap are one each, a copy of its edge row.
        glTexSubImage2D(GL_TEXTURE_2D, 0, jx, jy, b - a, q - p, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                        B.Scanline(row) + a);
        continue;
      }
      // A column beyond the bitmap: the edge column's texels.
      const int32_t edge = std::clamp(a, 0, width - 1);
      column.clear();
      for (int32_t r = p; r < q; ++r) column.push_back(B.Scanline(std::clamp(r, 0, height - 1))[edge]);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 1);
      glTexSubImage2D(GL_TEXTURE_2D, 0, jx, jy, 1, q - p, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, column.data());
      glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
    }
}

// What a tile is sent in a step: the windows of the bitmap it takes, and their texels.
struct TTileWork {
  TdxTextureTile* Tile;
  std::vector<TdxBitmap::TPart> Windows;
  int64_t Cost;
};

// The bound texture's sampling as a tile's: one level, repeating.
void SetTileFilters() {
  // Filters without mipmaps first: told of none, the driver makes room for them all with the first level.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// Storage for the bound tile's texture, in the current context.
void MakeStorage(int32_t Width, int32_t Height) {
  SetTileFilters();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, Width, Height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
}
void MakeStorage(const TdxTextureTile& T) { MakeStorage(T.TextureWidth, T.TextureHeight); }

// The side of the texture that holds a tile's Extent texels and one beyond each edge.
int32_t TileTextureSide(int32_t Extent) { return PowerOfTwoAtLeast(Extent + 2); }

// The smallest of Spares that holds a Width x Height texture, taken out of them; none past four times its texels,
// or a small edge tile would hold a whole one.
template <class TSpare>
std::optional<TSpare> TakeSpare(std::vector<TSpare>& Spares, int32_t Width, int32_t Height) {
  const int64_t own = int64_t(Width) * Height;
  auto best = Spares.end();
  for (auto it = Spares.begin(); it != Spares.end(); ++it)
    if (it->Width >= Width && it->Height >= Height && int64_t(it->Width) * it->Height <= 4 * own &&
        (best == Spares.end() || int64_t(it->Width) * it->Height < int64_t(best->Width) * best->Height))
      best = it;
  if (best == Spares.end()) return std::nullopt;
  const TSpare taken = *best;
  Spares.erase(best);
  return taken;
}

}  // namespace

TdxTiledTexture* TdxCanvasOpenGL::FindTiles(const TdxBitmap* ABitmap) const {
  for (const auto& t : FTiled)
    if (t->Bitmap == ABitmap) return t.get();
  return nullptr;
}

void TdxCanvasOpenGL::DropTiles(const TdxBitmap* ABitmap) {
  const auto it = std::find_if(FTiled.begin(), FTiled.end(), [&](const auto& T) { return T->Bitmap == ABitmap; });
  if (it == FTiled.end()) return;
  std::vector<GLuint> names{(*it)->Proxy};
  int64_t spare = 0;
  for (const TSpareTile& s : FSpareTiles) spare += int64_t(s.Width) * s.Height;
  for (const TdxTextureTile& tile : (*it)->Tiles) {
    const int64_t texels = int64_t(tile.TextureWidth) * tile.TextureHeight;
    if (tile.Made && spare + texels <= MostSpareTexels) {
      FSpareTiles.push_back({tile.Name, tile.TextureWidth, tile.TextureHeight});
      spare += texels;
    } else {
      names.push_back(tile.Name);
    }
  }
  FTiled.erase(it);
  // Texture names belong to this canvas's context, which need not be the current one.
  if (!FContext) return;
  plat::gl::CurrentContext guard(*FContext);
  if (guard.Ok()) glDeleteTextures(GLsizei(names.size()), names.data());
}

TdxTiledTexture* TdxCanvasOpenGL::TilesFor(TdxBitmap& ABitmap) {
  const int32_t width = ABitmap.Width(), height = ABitmap.Height(), side = FTileSide;
  const bool tiled = width > side || height > side;
  if (TdxTiledTexture* t = FindTiles(&ABitmap)) {
    if (tiled && t->Side == side && t->Width == width && t->Height == height) return t;
    DropTiles(&ABitmap);
    RemoveBitmapHandle(&ABitmap);
  } else if (tiled) {
    if (const GLuint single = GetBitmapHandle(&ABitmap); single != 0) {
      glDeleteTextures(1, &single);
      RemoveBitmapHandle(&ABitmap);
    }
  }
  if (!tiled) return nullptr;
  auto t = std::make_unique<TdxTiledTexture>();
  t->Bitmap = &ABitmap;
  t->Side = side;
  t->Width = width;
  t->Height = height;
  t->Columns = (width + side - 1) / side;
  t->Rows = (height + side - 1) / side;
  for (int32_t row = 0; row < t->Rows; ++row)
    for (int32_t column = 0; column < t->Columns; ++column) {
      TdxTextureTile tile;
      tile.Left = column * side;
      tile.Top = row * side;
      tile.Right = std::min(tile.Left + side, width);
      tile.Bottom = std::min(tile.Top + side, height);
      tile.TextureWidth = TileTextureSide(tile.Right - tile.Left);
      tile.TextureHeight = TileTextureSide(tile.Bottom - tile.Top);
      // A spare that holds the tile has storage already: its texels are all sent anew. A larger one serves as well
      // (the tile wraps at its own sides), so a grid of another size takes no fresh storage either.
      if (const auto spare = TakeSpare(FSpareTiles, tile.TextureWidth, tile.TextureHeight)) {
        tile.Name = spare->Name;
        tile.TextureWidth = spare->Width;
        tile.TextureHeight = spare->Height;
        tile.Made = true;
        tile.HoldsOther = true;
      }
      t->Tiles.push_back(tile);
    }
  std::vector<GLuint> names(1);
  for (const TdxTextureTile& tile : t->Tiles) names.resize(names.size() + (tile.Name == 0));
  glGenTextures(GLsizei(names.size()), names.data());
  t->Proxy = names[0];
  size_t next = 1;
  for (TdxTextureTile& tile : t->Tiles)
    if (tile.Name == 0) tile.Name = names[next++];
  AddBitmapHandle(&ABitmap, t->Proxy);
  FTiled.push_back(std::move(t));
  return FTiled.back().get();
}

bool TdxCanvasOpenGL::UploadTiles(TdxTiledTexture& ATiles, int64_t APixels) {
  TdxBitmap& bitmap = *ATiles.Bitmap;
  const int32_t width = bitmap.Width(), height = bitmap.Height();
  const uint64_t generation = bitmap.Generation();
  const std::vector<TdxBitmap::TPart>& parts = bitmap.DirtyParts();
  // The tiles behind the bitmap, in the grid's order: those with storage take their changes, fresh ones are made.
  std::vector<TTileWork> kept, fresh;
  int64_t freshTexels = 0;
  for (TdxTextureTile& tile : ATiles.Tiles) {
    if (tile.Made && !tile.HoldsOther && tile.Taken == generation) continue;
    TTileWork work{&tile, {}, 0};
    // What the tile holds of the bitmap: its texels and one beyond each edge.
    const TdxBitmap::TPart whole{tile.Left - 1, tile.Top - 1, tile.Right + 1, tile.Bottom + 1};
    // The parts count from a generation the tile holds or has gone past (generations only grow), so they hold
    // every change since its own; where they touch it they are all it needs. A part at the bitmap's edge changes
    // the copies beyond it too.
    if (tile.Made && !tile.HoldsOther && !parts.empty() && tile.Taken >= bitmap.PartsBase()) {
      for (const TdxBitmap::TPart& p : parts) {
        const TdxBitmap::TPart w{std::max(p.Left == 0 ? -1 : p.Left, whole.Left),
                                 std::max(p.Top == 0 ? -1 : p.Top, whole.Top),
                                 std::min(p.Right == width ? width + 1 : p.Right, whole.Right),
                                 std::min(p.Bottom == height ? height + 1 : p.Bottom, whole.Bottom)};
        if (w.Left < w.Right && w.Top < w.Bottom) work.Windows.push_back(w);
      }
    } else {
      work.Windows.push_back(whole);
    }
    for (const TdxBitmap::TPart& w : work.Windows) work.Cost += int64_t(w.Right - w.Left) * (w.Bottom - w.Top);
    if (tile.Made) {
      kept.push_back(std::move(work));
    } else {
      freshTexels += int64_t(tile.TextureWidth) * tile.TextureHeight;
      fresh.push_back(std::move(work));
    }
  }
  const auto unpack = [width] {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
  };
  const auto send = [&bitmap](const TTileWork& W) {
    for (const TdxBitmap::TPart& w : W.Windows) UploadWindow(bitmap, *W.Tile, w.Left, w.Right, w.Top, w.Bottom);
  };
  const auto done = [generation](TdxTextureTile& T) {
    T.Made = true;
    T.Taken = generation;
    T.HoldsOther = false;
  };
  // The kept tiles first, then the fresh ones, shared out among as many threads as there are CPUs when there is
  // enough to send: each thread sends about APixels texels in a step (a tile at least), so that a step takes as
  // long on any number of CPUs. The driver zero-fills a fresh texture's storage before its texels come, and copies
  // every texel sent: one thread at a time, that was most of an export's first texture, and a batch's kept tiles
  // held up each of its pictures.
  std::vector<TTileWork*> order;
  int64_t keptTexels = 0;
  for (TTileWork& w : kept) {
    order.push_back(&w);
    keptTexels += w.Cost;
  }
  for (TTileWork& w : fresh) order.push_back(&w);
  const unsigned cpus = unsigned(UsableCpuCount());
  const unsigned helpers =
      order.size() > 1 && freshTexels + keptTexels >= BandedPixels ? unsigned(std::min<size_t>(order.size(), cpus)) - 1
                                                                   : 0;
  // Kept tiles' storage, for the helpers to fill.
  std::vector<plat::gl::SharedTexture> shared(helpers > 0 ? kept.size() : 0);
  for (size_t i = 0; i < shared.size(); ++i) shared[i] = plat::gl::SharedTexture::Of(kept[i].Tile->Name);
  std::vector<plat::gl::MadeTexture> images(order.size());
  // Sent by this thread (1) or another (2).
  std::vector<char> sent(order.size());
  std::atomic<size_t> next{0};
  std::atomic<int64_t> sentElsewhere{0};
  int64_t spent = 0;
  const auto within = [APixels](int64_t Spent, int64_t Cost) { return Spent == 0 || Spent + Cost <= APixels; };
  const std::thread::id self = std::this_thread::get_id();
  const auto take = [&] {
    const bool here = std::this_thread::get_id() == self;
    int64_t mine = 0;
    for (;;) {
      const size_t i = next.fetch_add(1);
      if (i >= order.size() || !within(mine, order[i]->Cost)) break;
      const TTileWork& work = *order[i];
      const bool isKept = i < kept.size();
      if (here) {
        glBindTexture(GL_TEXTURE_2D, work.Tile->Name);
        if (!isKept) MakeStorage(*work.Tile);
        send(work);
        sent[i] = 1;
      } else {
        const auto fill = [&] {
          unpack();
          send(work);
        };
        // A thread without a context of its own leaves the rest to the others, and its tile to this thread.
        if (isKept ? !(shared[i] && shared[i].Fill(fill))
                   : !(images[i] = plat::gl::MadeTexture::Make(work.Tile->TextureWidth, work.Tile->TextureHeight, fill)))
          break;
        sent[i] = 2;
      }
      mine += work.Cost;
    }
    if (here)
      spent = mine;
    else
      sentElsewhere += mine;
  };
  unpack();
  RunOnCrew(helpers, take);
  bool more = false;
  for (size_t i = 0; i < order.size(); ++i) {
    TdxTextureTile& tile = *order[i]->Tile;
    const bool isKept = i < kept.size();
    if (sent[i] == 2 && !isKept) {
      glBindTexture(GL_TEXTURE_2D, tile.Name);
      SetTileFilters();
      if (images[i].BindTo2D())
        ++FTilesMadeElsewhere;
      else
        sent[i] = 0;
    } else if (sent[i] == 2) {
      ++FTilesFilledElsewhere;
    }
    if (!sent[i]) {
      // Not sent elsewhere: sent here as the budget allows.
      if (!within(spent, order[i]->Cost)) {
        more = true;
        continue;
      }
      glBindTexture(GL_TEXTURE_2D, tile.Name);
      if (!isKept) MakeStorage(tile);
      send(*order[i]);
      spent += order[i]->Cost;
    }
    done(tile);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  FUploadedTexels += uint64_t(spent + sentElsewhere.load());
  if (more) return true;
  SetTakenGeneration(&bitmap, generation);
  bitmap.SetTextureDirty(false);
  return false;
}

bool TdxCanvasOpenGL::MakeTexturesAhead(int32_t AWidth, int32_t AHeight, int64_t APixels) {
  const int32_t side = FTileSide;
  if (AWidth < 1 || AHeight < 1 || (AWidth <= side && AHeight <= side) || !FContext) return false;
  plat::gl::CurrentContext guard(*FContext);
  if (!guard.Ok()) return false;
  // The grid's textures as TilesFor takes them, less those the spares hold.
  std::vector<TSpareTile> spares = FSpareTiles, wanted;
  int64_t texels = 0;
  for (const TSpareTile& t : FSpareTiles) texels += int64_t(t.Width) * t.Height;
  for (int32_t top = 0; top < AHeight; top += side)
    for (int32_t left = 0; left < AWidth; left += side) {
      const int32_t w = TileTextureSide(std::min(side, AWidth - left));
      const int32_t h = TileTextureSide(std::min(side, AHeight - top));
      if (TakeSpare(spares, w, h) || texels + int64_t(w) * h > MostSpareTexels) continue;
      texels += int64_t(w) * h;
      wanted.push_back({0, w, h});
    }
  if (wanted.empty()) return false;
  std::vector<GLuint> names(wanted.size());
  glGenTextures(GLsizei(names.size()), names.data());
  // Made as UploadTiles makes fresh tiles, each thread about APixels texels (a tile at least): the driver zero-fills
  // each, which on one thread takes longest.
  std::vector<plat::gl::MadeTexture> images(wanted.size());
  std::vector<char> made(wanted.size());
  std::atomic<size_t> next{0};
  const std::thread::id self = std::this_thread::get_id();
  const auto make = [&] {
    const bool here = std::this_thread::get_id() == self;
    for (int64_t mine = 0; mine < APixels;) {
      const size_t i = next.fetch_add(1);
      if (i >= wanted.size()) break;
      if (here) {
        glBindTexture(GL_TEXTURE_2D, names[i]);
        MakeStorage(wanted[i].Width, wanted[i].Height);
      } else {
        images[i] = plat::gl::MadeTexture::Make(wanted[i].Width, wanted[i].Height, [] {});
        // A thread without a context of its own leaves the rest to the others, and this one to the loop below.
        if (!images[i]) break;
      }
      made[i] = 1;
      mine += int64_t(wanted[i].Width) * wanted[i].Height;
    }
  };
  const unsigned cpus = unsigned(UsableCpuCount());
  RunOnCrew(wanted.size() > 1 ? unsigned(std::min<size_t>(wanted.size(), cpus)) - 1 : 0, make);
  bool more = false, any = false;
  for (size_t i = 0; i < wanted.size(); ++i) {
    glBindTexture(GL_TEXTURE_2D, names[i]);
    if (made[i] && images[i]) {
      SetTileFilters();
      if (images[i].BindTo2D())
        ++FTilesMadeElsewhere;
      else
        made[i] = 0;
    }
    // Every step makes a tile at least, whatever the other threads could not.
    if (!made[i] && !any && i + 1 == wanted.size()) {
      MakeStorage(wanted[i].Width, wanted[i].Height);
      made[i] = 1;
    }
    if (!made[i]) {
      // Left for the next step.
      glDeleteTextures(1, &names[i]);
      more = true;
      continue;
    }
    any = true;
    FSpareTiles.push_back({names[i], wanted[i].Width, wanted[i].Height});
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return more;
}

bool TdxCanvasOpenGL::PrepareTexture(TdxBitmap* ABitmap, int64_t APixels) {
  if (!ABitmap || int64_t(ABitmap->Width()) * ABitmap->Height() == 0 || !ABitmap->Scanline(0) || !FContext)
    return false;
  plat::gl::CurrentContext guard(*FContext);
  if (!guard.Ok()) return false;
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &bound);
  bool more = false;
  if (TdxTiledTexture* tiles = TilesFor(*ABitmap))
    more = UploadTiles(*tiles, APixels);
  else
    UpdateSingleTexture(*ABitmap);
  // A name deleted meanwhile would be made anew by binding it.
  glBindTexture(GL_TEXTURE_RECTANGLE, glIsTexture(GLuint(bound)) ? GLuint(bound) : 0);
  return more;
}

TdxTiledTexture* TdxCanvasOpenGL::BoundTiles() const {
  if (FTiled.empty() || !glIsEnabled(GL_TEXTURE_RECTANGLE)) return nullptr;
  // Outlines would show every cut; they draw with the proxy, untextured.
  GLint modes[2] = {GL_FILL, GL_FILL};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  if (modes[0] != GL_FILL) return nullptr;
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &bound);
  for (const auto& t : FTiled)
    if (t->Proxy == GLuint(bound)) return t.get();
  return nullptr;
}

void TdxCanvasOpenGL::DrawTiled(const TdxTiledTexture& ATiles, const std::vector<TdxColorTexVertexNormal>& Vertices,
                                const std::vector<uint16_t>& Indices) {
  GLfloat m[16];
  glGetFloatv(GL_TEXTURE_MATRIX, m);
  GLint minFilter = GL_LINEAR, magFilter = GL_LINEAR, shadeModel = GL_SMOOTH, matrixMode = GL_MODELVIEW, bound2D = 0;
  glGetTexParameteriv(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, &minFilter);
  glGetTexParameteriv(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, &magFilter);
  glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
  glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound2D);
  const bool enabled2D = glIsEnabled(GL_TEXTURE_2D);
  const bool flat = shadeModel == GL_FLAT;
  const TCells cells[2] = {{ATiles.Side, ATiles.Columns, ATiles.Width}, {ATiles.Side, ATiles.Rows, ATiles.Height}};

  // The triangles in their order, each whole where it lies in one cell, else its parts; a run of them on one tile
  // is one draw. Drawn in order, they blend and hide each other as one draw would.
  std::vector<TVertex> out;
  out.reserve(Indices.size());
  struct TBatch {
    size_t Tile, Count;
  };
  std::vector<TBatch> batches;
  auto emit = [&](size_t Tile, const TVertex& A, const TVertex& B, const TVertex& C) {
    out.insert(out.end(), {A, B, C});
    if (batches.empty() || batches.back().Tile != Tile)
      batches.push_back({Tile, 3});
    else
      batches.back().Count += 3;
  };
  for (size_t i = 0; i + 3 <= Indices.size(); i += 3) {
    const TVertex* corner[3] = {&Vertices[Indices[i]], &Vertices[Indices[i + 1]], &Vertices[Indices[i + 2]]};
    int first[2], last[2];
    for (int axis = 0; axis < 2; ++axis) {
      const float a = TexelOf(*corner[0], axis, m), b = TexelOf(*corner[1], axis, m), c = TexelOf(*corner[2], axis, m);
      first[axis] = cells[axis].Of(std::min({a, b, c}));
      last[axis] = cells[axis].Of(std::max({a, b, c}));
    }
    // Cells that share the last run's tile go first, so that the run goes on.
    const size_t current = batches.empty() ? SIZE_MAX : batches.back().Tile;
    const bool clipped = first[0] != last[0] || first[1] != last[1];
    for (int pass = 0; pass < 2; ++pass)
      for (int row = first[1]; row <= last[1]; ++row)
        for (int column = first[0]; column <= last[0]; ++column) {
          const size_t tile = size_t(std::clamp(row, 0, ATiles.Rows - 1)) * size_t(ATiles.Columns) +
                              size_t(std::clamp(column, 0, ATiles.Columns - 1));
          if ((tile == current) != (pass == 0)) continue;
          TPolygon a, b;
          a[0] = *corner[0];
          a[1] = *corner[1];
          a[2] = *corner[2];
          int n = 3;
          auto clip = [&](int Axis, float Plane, bool Below) {
            n = Clip(a, n, b, Axis, Plane, Below, m);
            std::swap(a, b);
          };
          // Columns first, then rows, in every cell alike.
          if (first[0] != last[0]) {
            if (column > -1) clip(0, cells[0].After(column - 1), false);
            if (column < ATiles.Columns) clip(0, cells[0].After(column), true);
          }
          if (first[1] != last[1]) {
            if (row > -1) clip(1, cells[1].After(row - 1), false);
            if (row < ATiles.Rows) clip(1, cells[1].After(row), true);
          }
          if (n < 3) continue;
          for (int v = 0; v < n; ++v) {
            TVertex& x = a[size_t(v)];
            if (column < 0 || column >= ATiles.Columns) Pin(x, 0, column < 0 ? 0.f : float(ATiles.Width), m);
            if (row < 0 || row >= ATiles.Rows) Pin(x, 1, row < 0 ? 0.f : float(ATiles.Height), m);
            // Flat shading lights a triangle by its last vertex: every part takes that vertex's normal.
            if (flat && clipped) {
              x.NX = corner[2]->NX;
              x.NY = corner[2]->NY;
              x.NZ = corner[2]->NZ;
            }
          }
          for (int v = 1; v + 1 < n; ++v) emit(tile, a[0], a[size_t(v)], a[size_t(v + 1)]);
        }
  }
  if (out.empty()) return;

  // The proxy stays bound to the rectangle target; the tiles take the 2D target while it is off.
  glDisable(GL_TEXTURE_RECTANGLE);
  glEnable(GL_TEXTURE_2D);
  glMatrixMode(GL_TEXTURE);
  PointArrays(out.data());
  // Each change of state costs the driver on the next draw: filters are set once a tile, and the matrix only
  // for another texture size.
  std::vector<bool> filtered(ATiles.Tiles.size());
  int32_t loadedWidth = 0, loadedHeight = 0;
  GLint start = 0;
  for (const TBatch& batch : batches) {
    const TdxTextureTile& tile = ATiles.Tiles[batch.Tile];
    glBindTexture(GL_TEXTURE_2D, tile.Name);
    if (!filtered[batch.Tile]) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
      filtered[batch.Tile] = true;
    }
    if (tile.TextureWidth != loadedWidth || tile.TextureHeight != loadedHeight) {
      // Normalised by powers of two: exactly the texel coordinates of one texture, which the tile repeats.
      GLfloat normalised[16];
      std::copy(m, m + 16, normalised);
      for (int c = 0; c < 4; ++c) {
        normalised[4 * c] /= float(tile.TextureWidth);
        normalised[4 * c + 1] /= float(tile.TextureHeight);
      }
      glLoadMatrixf(normalised);
      loadedWidth = tile.TextureWidth;
      loadedHeight = tile.TextureHeight;
    }
    glDrawArrays(GL_TRIANGLES, start, GLsizei(batch.Count));
    start += GLint(batch.Count);
  }
  glLoadMatrixf(m);
  glMatrixMode(GLenum(matrixMode));
  glBindTexture(GL_TEXTURE_2D, GLuint(bound2D));
  if (!enabled2D) glDisable(GL_TEXTURE_2D);
  glEnable(GL_TEXTURE_RECTANGLE);
}
