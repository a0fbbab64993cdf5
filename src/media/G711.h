#pragma once
// ITU-T G.711 A-law and mu-law, against 16-bit linear samples. No state; any thread.
#include <cstdint>

int16_t G711_AlawToLinear(uint8_t code);
int16_t G711_UlawToLinear(uint8_t code);
uint8_t G711_LinearToAlaw(int16_t sample);
uint8_t G711_LinearToUlaw(int16_t sample);

// count codes to count samples / count samples to count codes; count <= 0 does
// nothing. The caller sizes both buffers for count elements.
void G711_DecodeAlaw(int16_t* out, const uint8_t* in, int count);
void G711_DecodeUlaw(int16_t* out, const uint8_t* in, int count);
void G711_EncodeAlaw(uint8_t* out, const int16_t* in, int count);
void G711_EncodeUlaw(uint8_t* out, const int16_t* in, int count);

// Code conversion between the two laws (the reference tables).
uint8_t G711_AlawToUlaw(uint8_t code);
uint8_t G711_UlawToAlaw(uint8_t code);

// Index of the first table entry not below value, or size.
int G711_SearchSegment(int value, const int16_t* table, int size);
