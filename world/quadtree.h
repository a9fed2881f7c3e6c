// The actor quadtree over a map's pixel area. An actor is filed in the deepest node
// whose two midlines its box does not cross; a leaf keeps a single resident until a
// second actor arrives, nodes appear on demand and go again when they empty. The
// queries append the actors of the nodes that meet a point or a rectangle, for the
// draw and the hit test to examine.
//
// An actor's box is (MX/1000, MY/1000) to (left + MaxWidth, top + MaxHeight), both
// ends counted. Descent goes by the midlines alone, so a box beyond the root still
// lands on the path the queries take for it; where the chosen child would be the
// node itself over again (one-pixel nodes at the far edges, boxes left of and above
// a root on negative coordinates) the actor stays in the node, which bounds the
// depth by the halvings of the root's size.
//
// A node holds its actors twice: chained through the actors' acNodeNext, newest
// first, and side by side in an array of pointers, oldest first. The queries read
// only the array, so handing out a node's actors touches none of their records;
// the chain stays for whoever walks a node by hand. The array lives in the node up
// to QUADTREE_NODE_SLOTS actors, beyond that on the heap, never more than about four
// times the actors it holds, and goes with its node (QuadTreeUnInit takes back those
// of trees still standing).
#pragma once

#include "core/balloc.h"
#include "core/common.h"
#include "core/index.h"

struct Actor;

// Children, by quadrant of the midpoint (qtXMid, qtYMid).
enum {
  QUADTREE_TOP_LEFT = 0,      // x < qtXMid, y < qtYMid
  QUADTREE_TOP_RIGHT = 1,     // x >= qtXMid, y < qtYMid
  QUADTREE_BOTTOM_LEFT = 2,   // x < qtXMid, y >= qtYMid
  QUADTREE_BOTTOM_RIGHT = 3,  // x >= qtXMid, y >= qtYMid
  QUADTREE_CHILDREN = 4,
  QUADTREE_COLOR_COUNT = 7,
  QUADTREE_BLOCK_BYTES = 4096,
  QUADTREE_NODE_SLOTS = 2,       // actors a node holds without a heap array
  QUADTREE_HEAP_SLOTS_MIN = 8,   // the smallest heap array
};

struct QuadTreeNode {
  QuadTreeNode *qtParent;                     // NULL at the root
  i32 qtChildCount;                           // non-NULL entries of qtChild
  i32 qtX0, qtY0;                             // top-left corner, map pixels
  i32 qtXMid, qtYMid;                         // (qtX0 + qtX1) / 2, (qtY0 + qtY1) / 2, truncated toward zero
  i32 qtX1, qtY1;                             // bottom-right corner
  QuadTreeNode *qtChild[QUADTREE_CHILDREN];   // NULL until needed
  Actor *qtFirstActor;                        // newest first, chained through acNodeNext
  Actor **qtActors;                           // the same actors, oldest first: qtActorSlots or a heap array
  i32 qtActorCount;                           // actors filed here
  i32 qtActorCapacity;                        // slots at qtActors
  QuadTreeNode *qtHeapPrev, *qtHeapNext;      // the nodes whose actors are on the heap
  Actor *qtActorSlots[QUADTREE_NODE_SLOTS];
};

// Every node of every tree.
extern BAlloc quadTreeBAlloc;
// Outline colours of the debug drawing by depth, 0xRRGGBB.
extern const u32 quadTreeColors[QUADTREE_COLOR_COUNT];

// Creates / frees the node allocator; the end also frees the actor arrays of trees still standing.
void QuadTreeInit(void);
void QuadTreeUnInit(void);
// A root over (x0, y0)..(x1, y1) with its midpoints and nothing in it.
QuadTreeNode *QuadTreeCreate(i32 x0, i32 y0, i32 x1, i32 y1);
// Files the actor from node down; returns the node that holds it.
QuadTreeNode *QuadTreeInsert(QuadTreeNode *node, Actor *actor);
// Unlinks the actor and frees the nodes left empty and childless above it, never the root.
void QuadTreeRemove(Actor *actor);
// 1 when a filed actor that moved may stay in its node, 0 when it must be inserted again.
i32 QuadTreeFits(Actor *actor);
// Frees the subtree, leaving its actors unfiled; returns NULL.
QuadTreeNode *QuadTreeFree(QuadTreeNode *node);
// Appends the actors of every node on the path to (x, y), root first.
void QuadTreeQueryPoint(QuadTreeNode *root, Index *index, i32 x, i32 y);
// Appends the actors of every node whose quadrant meets (x0, y0)..(x1, y1) inclusive.
void QuadTreeQueryRect(QuadTreeNode *node, Index *index, i32 x0, i32 y0, i32 x1, i32 y1);
// Outlines the tree on the display with the map origin at (originX, originY).
void QuadTreeDraw(QuadTreeNode *root, i32 originX, i32 originY);
// Outlines a subtree, its outermost node in quadTreeColors[colour % 7].
void QuadTreeDrawNode(QuadTreeNode *node, i32 originX, i32 originY, i32 colour);
