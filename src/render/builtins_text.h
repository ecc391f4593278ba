// The text built-ins ("Graphic.."), the font queries and font_add with its switches.
#pragma once

void TextBuiltins_Register();
void FontQueryBuiltins_Register();
void FontAddBuiltins_Register();
