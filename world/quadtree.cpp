#include "world/quadtree.h"

#include <cstring>

#include "core/log.h"
#include "core/mem.h"
#include "media/blit.h"
#include "media/video.h"
#include "world/actor.h"

BAlloc quadTreeBAlloc;
const u32 quadTreeColors[QUADTREE_COLOR_COUNT] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00,
                                                  0x00FFFF, 0xEF004F, 0xFFFFFF};

namespace {

bool quadTreeStarted = false;
// Every node whose actors are in a heap array, so that QuadTreeUnInit can free the
// arrays of trees no one freed: the shutdown ends the quadtree before the resources,
// and a map still loaded then never frees its tree.
QuadTreeNode *quadTreeHeapNodes = NULL;

struct Box {
  i32 left, top, right, bottom;
};

Box BoxOf(const Actor *a) {
  i32 left = a->MX / 1000, top = a->MY / 1000;
  return {left, top, WrapAdd(left, a->MaxWidth), WrapAdd(top, a->MaxHeight)};
}

// The midpoint in 64 bits: corners near the ends of the range must not overflow.
i32 Mid(i32 a, i32 b) { return (i32)(((int64_t)a + (int64_t)b) / 2); }

QuadTreeNode *NewNode(QuadTreeNode *parent, i32 x0, i32 y0, i32 x1, i32 y1) {
  QuadTreeNode *n = (QuadTreeNode *)BAllocAlloc(&quadTreeBAlloc, NULL);
  n->qtParent = parent;
  n->qtChildCount = 0;
  n->qtX0 = x0, n->qtY0 = y0, n->qtX1 = x1, n->qtY1 = y1;
  n->qtXMid = Mid(x0, x1), n->qtYMid = Mid(y0, y1);
  for (QuadTreeNode *&c : n->qtChild) c = NULL;
  n->qtFirstActor = NULL;
  n->qtActors = n->qtActorSlots;
  n->qtActorCount = 0;
  n->qtActorCapacity = QUADTREE_NODE_SLOTS;
  n->qtHeapPrev = n->qtHeapNext = NULL;
  return n;
}

size_t SlotBytes(i32 slots) { return sizeof(Actor *) * (size_t)slots; }

bool OnHeap(const QuadTreeNode *n) { return n->qtActors != n->qtActorSlots; }

// Moves the actors into room for one more: the node's own slots overflow into a
// heap array, a full heap array doubles. Allocation comes first, so a fatal stop
// there leaves the node as it was.
void Grow(QuadTreeNode *n) {
  if (!OnHeap(n)) {
    Actor **heap = (Actor **)MemAlloc(SlotBytes(QUADTREE_HEAP_SLOTS_MIN));
    memcpy(heap, n->qtActorSlots, SlotBytes(n->qtActorCount));
    n->qtActors = heap;
    n->qtActorCapacity = QUADTREE_HEAP_SLOTS_MIN;
    n->qtHeapPrev = NULL;
    n->qtHeapNext = quadTreeHeapNodes;
    if (quadTreeHeapNodes) quadTreeHeapNodes->qtHeapPrev = n;
    quadTreeHeapNodes = n;
    return;
  }
  if (n->qtActorCapacity > INT32_MAX / 2) MemReallocFailed();
  const i32 slots = n->qtActorCapacity * 2;
  n->qtActors = (Actor **)MemRealloc(n->qtActors, SlotBytes(slots), SlotBytes(n->qtActorCapacity));
  n->qtActorCapacity = slots;
}

// Gives a heap array back when the node is down to one actor.
void ToNodeSlots(QuadTreeNode *n) {
  memcpy(n->qtActorSlots, n->qtActors, SlotBytes(n->qtActorCount));
  MemFree(n->qtActors, (int64_t)SlotBytes(n->qtActorCapacity));
  n->qtActors = n->qtActorSlots;
  n->qtActorCapacity = QUADTREE_NODE_SLOTS;
  if (n->qtHeapPrev) n->qtHeapPrev->qtHeapNext = n->qtHeapNext;
  else quadTreeHeapNodes = n->qtHeapNext;
  if (n->qtHeapNext) n->qtHeapNext->qtHeapPrev = n->qtHeapPrev;
  n->qtHeapPrev = n->qtHeapNext = NULL;
}

// Keeps a heap array within about four times its actors. The array goes back into
// the node only when one actor is left: a crowd that hovers at QUADTREE_NODE_SLOTS
// would otherwise allocate and free at every move.
void Shrink(QuadTreeNode *n) {
  if (!OnHeap(n)) return;
  if (n->qtActorCount < QUADTREE_NODE_SLOTS) {
    ToNodeSlots(n);
  } else if (n->qtActorCapacity > QUADTREE_HEAP_SLOTS_MIN && n->qtActorCount <= n->qtActorCapacity / 4) {
    const i32 slots = n->qtActorCapacity / 2;
    n->qtActors = (Actor **)MemRealloc(n->qtActors, SlotBytes(slots), SlotBytes(n->qtActorCapacity));
    n->qtActorCapacity = slots;
  }
}

// Returns a node, with its heap array, to the allocator.
void ReleaseNode(QuadTreeNode *n) {
  if (OnHeap(n)) {
    n->qtActorCount = 0;
    ToNodeSlots(n);
  }
  BAllocRelease(&quadTreeBAlloc, n, -1);
}

// Child k covers its quadrant: k & 1 picks the right half, k & 2 the bottom half.
void ChildRect(const QuadTreeNode *n, int k, i32 *x0, i32 *y0, i32 *x1, i32 *y1) {
  *x0 = (k & 1) ? n->qtXMid : n->qtX0;
  *x1 = (k & 1) ? n->qtX1 : n->qtXMid;
  *y0 = (k & 2) ? n->qtYMid : n->qtY0;
  *y1 = (k & 2) ? n->qtY1 : n->qtYMid;
}

QuadTreeNode *MakeChild(QuadTreeNode *n, int k) {
  i32 x0, y0, x1, y1;
  ChildRect(n, k, &x0, &y0, &x1, &y1);
  n->qtChild[k] = NewNode(n, x0, y0, x1, y1);
  n->qtChildCount++;
  return n->qtChild[k];
}

// The child a box descends to by the midlines, or -1 when it stays in n. A child
// that would cover the very rectangle of n stops the descent there: below it every
// child would again be the same node and the insertion would never end.
int ChildFor(const QuadTreeNode *n, const Box &b) {
  int k;
  if (b.left < n->qtXMid) {
    if (b.right >= n->qtXMid) return -1;
    if (b.bottom < n->qtYMid) k = QUADTREE_TOP_LEFT;
    else if (b.top < n->qtYMid) return -1;
    else k = QUADTREE_BOTTOM_LEFT;
  } else {
    if (b.bottom < n->qtYMid) k = QUADTREE_TOP_RIGHT;
    else if (b.top < n->qtYMid) return -1;
    else k = QUADTREE_BOTTOM_RIGHT;
  }
  i32 x0, y0, x1, y1;
  ChildRect(n, k, &x0, &y0, &x1, &y1);
  if (x0 == n->qtX0 && x1 == n->qtX1 && y0 == n->qtY0 && y1 == n->qtY1) return -1;
  return k;
}

// Files the actor as n's newest: the head of its chain, the end of its array.
void File(QuadTreeNode *n, Actor *a) {
  if (n->qtActorCount == n->qtActorCapacity) Grow(n);
  n->qtActors[n->qtActorCount++] = a;
  a->acNodeNext = n->qtFirstActor;
  n->qtFirstActor = a;
  a->acNode = n;
}

// Takes the actor out of n, the others keeping their order. In the array its chain
// neighbours sit beside it, so the chain is mended without walking it.
void Unfile(QuadTreeNode *n, Actor *a) {
  i32 at = n->qtActorCount - 1;
  while (at >= 0 && n->qtActors[at] != a) at--;
  if (at >= 0) {
    if (at + 1 < n->qtActorCount) n->qtActors[at + 1]->acNodeNext = a->acNodeNext;
    else n->qtFirstActor = a->acNodeNext;
    memmove(&n->qtActors[at], &n->qtActors[at + 1], SlotBytes(n->qtActorCount - at - 1));
    n->qtActorCount--;
  }
  a->acNode = NULL;
  a->acNodeNext = NULL;
  Shrink(n);
}

// Appends n's actors newest first. The queries append into room the caller
// reserved; should a tree ever hold actors the caller did not count, the index
// grows rather than overrun.
inline void AppendActors(Index *index, const QuadTreeNode *n) {
  const i32 count = n->qtActorCount;
  if (!count) return;
  if (!index->data || count > IndexSlots(index) - index->count) IndexReserve(index, index->count + count);
  void **out = index->data + index->count;
  for (i32 i = count - 1; i >= 0; i--) *out++ = n->qtActors[i];
  index->count += count;
}

}  // namespace

void QuadTreeInit(void) {
  if (quadTreeStarted) return;
  BAllocInit(&quadTreeBAlloc, "quadTreeBAlloc", (i32)sizeof(QuadTreeNode), QUADTREE_BLOCK_BYTES,
             BALLOC_FLAG_NODATAINDEX, NULL, NULL, NULL);
  quadTreeStarted = true;
}

void QuadTreeUnInit(void) {
  if (!quadTreeStarted) return;
  while (QuadTreeNode *n = quadTreeHeapNodes) {
    quadTreeHeapNodes = n->qtHeapNext;
    MemFree(n->qtActors, (int64_t)SlotBytes(n->qtActorCapacity));
  }
  BAllocFree(&quadTreeBAlloc);
  quadTreeStarted = false;
}

QuadTreeNode *QuadTreeCreate(i32 x0, i32 y0, i32 x1, i32 y1) {
  QuadTreeNode *root = NewNode(NULL, x0, y0, x1, y1);
  Log(LOG_DEBUG, "QuadTreeCreate: Quadtree created top node is (%d..%d, %d..%d)\n", x0, x1, y0, y1);
  return root;
}

QuadTreeNode *QuadTreeInsert(QuadTreeNode *node, Actor *actor) {
  if (!node || !actor) return NULL;
  // Filed twice, the actor would sit in two chains and one would dangle after a removal.
  if (actor->acNode) QuadTreeRemove(actor);
  const Box box = BoxOf(actor);
  for (;;) {
    if (node->qtChildCount == 0) {
      if (node->qtActorCount == 0) {
        File(node, actor);
        return node;
      }
      // A lone resident that fits a quadrant makes room by moving down into it.
      if (node->qtActorCount == 1) {
        Actor *resident = node->qtActors[0];
        int k = ChildFor(node, BoxOf(resident));
        if (k >= 0) {
          QuadTreeNode *child = MakeChild(node, k);
          Unfile(node, resident);
          File(child, resident);
          continue;
        }
      }
    }
    int k = ChildFor(node, box);
    if (k < 0) {
      File(node, actor);
      return node;
    }
    node = node->qtChild[k] ? node->qtChild[k] : MakeChild(node, k);
  }
}

void QuadTreeRemove(Actor *actor) {
  if (!actor || !actor->acNode) return;
  // The resources are freed after the quadtree at shutdown: their nodes are gone.
  if (!quadTreeStarted) {
    actor->acNode = NULL;
    actor->acNodeNext = NULL;
    return;
  }
  QuadTreeNode *n = actor->acNode;
  Unfile(n, actor);
  while (n->qtParent && n->qtChildCount == 0 && n->qtActorCount == 0) {
    QuadTreeNode *parent = n->qtParent;
    for (QuadTreeNode *&c : parent->qtChild)
      if (c == n) {
        c = NULL;
        parent->qtChildCount--;
      }
    ReleaseNode(n);
    n = parent;
  }
}

i32 QuadTreeFits(Actor *actor) {
  const QuadTreeNode *n = actor ? actor->acNode : NULL;
  if (!n) return 0;
  const Box b = BoxOf(actor);
  if (n->qtParent &&
      !(b.left >= n->qtX0 && b.top >= n->qtY0 && b.right < n->qtX1 && b.bottom < n->qtY1))
    return 0;
  if (n->qtChildCount == 0 && n->qtActorCount == 1) return 1;
  if (b.left < n->qtXMid && b.right >= n->qtXMid) return 1;
  if (b.bottom < n->qtYMid) return 0;
  return b.top < n->qtYMid ? 1 : 0;
}

QuadTreeNode *QuadTreeFree(QuadTreeNode *node) {
  if (!node || !quadTreeStarted) return NULL;
  for (QuadTreeNode *&c : node->qtChild) {
    if (!c) continue;
    // The child unhooks itself from node on the way out.
    QuadTreeFree(c);
  }
  for (i32 i = 0; i < node->qtActorCount; i++) {
    node->qtActors[i]->acNode = NULL;
    node->qtActors[i]->acNodeNext = NULL;
  }
  node->qtFirstActor = NULL;
  if (QuadTreeNode *parent = node->qtParent)
    for (QuadTreeNode *&c : parent->qtChild)
      if (c == node) {
        c = NULL;
        parent->qtChildCount--;
      }
  ReleaseNode(node);
  return NULL;
}

void QuadTreeQueryPoint(QuadTreeNode *root, Index *index, i32 x, i32 y) {
  for (const QuadTreeNode *n = root; n;) {
    AppendActors(index, n);
    int k = (x < n->qtXMid ? 0 : 1) | (y < n->qtYMid ? 0 : 2);
    n = n->qtChild[k];
  }
}

void QuadTreeQueryRect(QuadTreeNode *node, Index *index, i32 x0, i32 y0, i32 x1, i32 y1) {
  // Children to visit by where the rectangle lies: columns right half, left half,
  // across; rows top half, bottom half, across. -1 ends a list.
  static const signed char kVisit[3][3][5] = {
      {{1, -1}, {3, -1}, {1, 3, -1}},
      {{0, -1}, {2, -1}, {0, 2, -1}},
      {{1, 0, -1}, {2, 3, -1}, {0, 1, 2, 3, -1}},
  };
  while (node) {
    AppendActors(index, node);
    int col = x0 >= node->qtXMid ? 0 : x1 < node->qtXMid ? 1 : 2;
    int row = y1 < node->qtYMid ? 0 : y0 >= node->qtYMid ? 1 : 2;
    const signed char *visit = kVisit[col][row];
    // The last child present is walked in this loop instead of by recursion.
    QuadTreeNode *last = NULL;
    for (int i = 0; visit[i] >= 0; i++) {
      QuadTreeNode *c = node->qtChild[visit[i]];
      if (!c) continue;
      if (last) QuadTreeQueryRect(last, index, x0, y0, x1, y1);
      last = c;
    }
    node = last;
  }
}

void QuadTreeDraw(QuadTreeNode *root, i32 originX, i32 originY) {
  QuadTreeDrawNode(root, originX, originY, 0);
}

void QuadTreeDrawNode(QuadTreeNode *node, i32 originX, i32 originY, i32 colour) {
  VideoSurface *display = node ? VideoGetPrimary() : NULL;
  // Each node's bottom-right child continues the walk at the next depth.
  for (; node; node = node->qtChild[QUADTREE_BOTTOM_RIGHT]) {
    u32 border = quadTreeColors[(u32)colour % QUADTREE_COLOR_COUNT];
    VideoDrawRect(display, WrapAdd(node->qtX0, originX), WrapAdd(node->qtY0, originY),
                  WrapSub(WrapAdd(node->qtX1, originX), 1), WrapSub(WrapAdd(node->qtY1, originY), 1),
                  border, videoTransparentColor, 1);
    colour = WrapAdd(colour, 1);
    for (int k = QUADTREE_TOP_LEFT; k < QUADTREE_BOTTOM_RIGHT; k++)
      QuadTreeDrawNode(node->qtChild[k], originX, originY, colour);
  }
}
