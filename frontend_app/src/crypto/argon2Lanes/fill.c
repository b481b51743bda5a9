// Argon2id v1.3 memory filling, one segment at a time, so that the lanes of
// a derivation can run in separate workers. The initial blocks and the final
// hash are BLAKE2b work done by the caller. Built with clang for wasm32 with
// 128-bit vectors (see build.sh); no C library.
//
// The memory is the caller's, and may be shared between workers: nothing here
// lives in static storage or on the stack in memory. Each worker passes its
// own scratch area, and the blocks' place.
#include <stdint.h>
#include <wasm_simd128.h>

#define QWORDS 128
#define VECS 64
#define SYNC_POINTS 4

typedef struct {
  v128_t v[VECS];
} block;

// One worker's scratch: the addressing blocks of the first two slices and
// the two working blocks of the compression.
typedef struct {
  block input;
  block address;
  block zero;
  block r;
  block t;
} scratch;

static inline v128_t rotr32(v128_t x) { return wasm_i32x4_shuffle(x, x, 1, 0, 3, 2); }
static inline v128_t rotr24(v128_t x) {
  return wasm_i8x16_shuffle(x, x, 3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10);
}
static inline v128_t rotr16(v128_t x) {
  return wasm_i8x16_shuffle(x, x, 2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9);
}
static inline v128_t rotr63(v128_t x) { return wasm_v128_xor(wasm_i64x2_shl(x, 1), wasm_u64x2_shr(x, 63)); }

// x + y + 2 * lo32(x) * lo32(y), per 64-bit lane.
static inline v128_t blamka(v128_t x, v128_t y) {
  v128_t xl = wasm_i32x4_shuffle(x, x, 0, 2, 0, 2);
  v128_t yl = wasm_i32x4_shuffle(y, y, 0, 2, 0, 2);
  v128_t z = wasm_u64x2_extmul_low_u32x4(xl, yl);
  return wasm_i64x2_add(wasm_i64x2_add(x, y), wasm_i64x2_add(z, z));
}

#define G(a0, b0, c0, d0, a1, b1, c1, d1) \
  do {                                    \
    a0 = blamka(a0, b0);                  \
    a1 = blamka(a1, b1);                  \
    d0 = rotr32(wasm_v128_xor(d0, a0));   \
    d1 = rotr32(wasm_v128_xor(d1, a1));   \
    c0 = blamka(c0, d0);                  \
    c1 = blamka(c1, d1);                  \
    b0 = rotr24(wasm_v128_xor(b0, c0));   \
    b1 = rotr24(wasm_v128_xor(b1, c1));   \
    a0 = blamka(a0, b0);                  \
    a1 = blamka(a1, b1);                  \
    d0 = rotr16(wasm_v128_xor(d0, a0));   \
    d1 = rotr16(wasm_v128_xor(d1, a1));   \
    c0 = blamka(c0, d0);                  \
    c1 = blamka(c1, d1);                  \
    b0 = rotr63(wasm_v128_xor(b0, c0));   \
    b1 = rotr63(wasm_v128_xor(b1, c1));   \
  } while (0)

// Pairs (hi of x, lo of y): the diagonal step's word rotation across two vectors.
#define HI_LO(x, y) wasm_i64x2_shuffle(x, y, 1, 2)

// One BLAKE2b round over 16 words held as eight pairs.
static inline void round8(v128_t* a0, v128_t* a1, v128_t* b0, v128_t* b1, v128_t* c0, v128_t* c1, v128_t* d0,
                          v128_t* d1) {
  v128_t A0 = *a0, A1 = *a1, B0 = *b0, B1 = *b1, C0 = *c0, C1 = *c1, D0 = *d0, D1 = *d1;
  G(A0, B0, C0, D0, A1, B1, C1, D1);
  // Diagonals: row b turns by one word, c by two, d by three.
  v128_t tb0 = HI_LO(B0, B1), tb1 = HI_LO(B1, B0);
  v128_t td0 = HI_LO(D1, D0), td1 = HI_LO(D0, D1);
  G(A0, tb0, C1, td0, A1, tb1, C0, td1);
  *a0 = A0;
  *a1 = A1;
  *b0 = HI_LO(tb1, tb0);
  *b1 = HI_LO(tb0, tb1);
  *c0 = C0;
  *c1 = C1;
  *d0 = HI_LO(td0, td1);
  *d1 = HI_LO(td1, td0);
}

// next = P(prev ^ ref) ^ prev ^ ref, also ^ next when a later pass overwrites it.
// Kept out of line: the engine swaps in optimised code only between calls, and
// fill_segment is called just a few times per worker.
__attribute__((noinline)) static void fill_block(scratch* w, const block* prev, const block* ref, block* next,
                                                 int with_xor) {
  block *r = &w->r, *t = &w->t;
  for (int i = 0; i < VECS; ++i) {
    r->v[i] = wasm_v128_xor(prev->v[i], ref->v[i]);
    t->v[i] = with_xor ? wasm_v128_xor(r->v[i], next->v[i]) : r->v[i];
  }
  for (int i = 0; i < 8; ++i) {
    v128_t* s = &r->v[8 * i];
    round8(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7]);
  }
  for (int i = 0; i < 8; ++i) {
    v128_t* s = r->v;
    round8(&s[i], &s[8 + i], &s[16 + i], &s[24 + i], &s[32 + i], &s[40 + i], &s[48 + i], &s[56 + i]);
  }
  for (int i = 0; i < VECS; ++i) next->v[i] = wasm_v128_xor(t->v[i], r->v[i]);
}

static void next_addresses(scratch* w) {
  uint64_t* in = (uint64_t*)&w->input;
  in[6] += 1;
  fill_block(w, &w->zero, &w->input, &w->address, 0);
  fill_block(w, &w->zero, &w->address, &w->address, 0);
}

static uint32_t index_alpha(uint32_t pass, uint32_t slice, uint32_t index, uint32_t segment_length,
                            uint32_t lane_length, uint32_t pseudo_rand, int same_lane) {
  uint32_t area;
  if (pass == 0) {
    if (slice == 0) {
      area = index - 1;
    } else if (same_lane) {
      area = slice * segment_length + index - 1;
    } else {
      area = slice * segment_length + (index == 0 ? -1 : 0);
    }
  } else if (same_lane) {
    area = lane_length - segment_length + index - 1;
  } else {
    area = lane_length - segment_length + (index == 0 ? -1 : 0);
  }
  uint64_t rel = pseudo_rand;
  rel = (rel * rel) >> 32;
  rel = area - 1 - (((uint64_t)area * rel) >> 32);
  uint32_t start = 0;
  if (pass != 0) start = (slice == SYNC_POINTS - 1) ? 0 : (slice + 1) * segment_length;
  return (uint32_t)((start + rel) % lane_length);
}

// Fills one lane's segment of one slice. `work` is this worker's scratch,
// `blocks` the first block of the memory; `lane_length` is blocks per lane.
void fill_segment(uint32_t work, uint32_t blocks, uint32_t pass, uint32_t lane, uint32_t slice, uint32_t lanes,
                  uint32_t lane_length, uint32_t passes) {
  scratch* w = (scratch*)work;
  block* memory = (block*)blocks;
  uint32_t segment_length = lane_length / SYNC_POINTS;
  int data_independent = pass == 0 && slice < 2;
  uint64_t* addresses = (uint64_t*)&w->address;

  if (data_independent) {
    uint64_t* in = (uint64_t*)&w->input;
    uint64_t* zero = (uint64_t*)&w->zero;
    for (int i = 0; i < QWORDS; ++i) in[i] = zero[i] = 0;
    in[0] = pass;
    in[1] = lane;
    in[2] = slice;
    in[3] = (uint64_t)lane_length * lanes;
    in[4] = passes;
    in[5] = 2;  // Argon2id
  }

  uint32_t start = 0;
  if (pass == 0 && slice == 0) {
    start = 2;
    if (data_independent) next_addresses(w);
  }

  uint32_t curr = lane * lane_length + slice * segment_length + start;
  uint32_t prev = (curr % lane_length == 0) ? curr + lane_length - 1 : curr - 1;

  for (uint32_t i = start; i < segment_length; ++i, ++curr, ++prev) {
    if (curr % lane_length == 1) prev = curr - 1;
    uint64_t pseudo_rand;
    if (data_independent) {
      if (i % QWORDS == 0) next_addresses(w);
      pseudo_rand = addresses[i % QWORDS];
    } else {
      pseudo_rand = ((const uint64_t*)&memory[prev])[0];
    }
    uint32_t ref_lane = (uint32_t)((pseudo_rand >> 32) % lanes);
    if (pass == 0 && slice == 0) ref_lane = lane;
    uint32_t ref_index =
        index_alpha(pass, slice, i, segment_length, lane_length, (uint32_t)pseudo_rand, ref_lane == lane);
    fill_block(w, &memory[prev], &memory[(uint64_t)lane_length * ref_lane + ref_index], &memory[curr], pass != 0);
  }
}
