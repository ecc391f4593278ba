// The text built-ins ("Graphic.."), the font queries and font_add with its switches.
#pragma once

#include <cstdint>

void TextBuiltins_Register();
void FontQueryBuiltins_Register();
void FontAddBuiltins_Register();

// Entry points compiled code calls with native arguments.
void DrawSetFont_Direct(int32_t font);
void DrawSetHalign_Direct(int32_t align);
void DrawSetValign_Direct(int32_t align);
