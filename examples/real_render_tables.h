#pragma once

// The accuracy program's tables of real rasterizers' renders: the sub-pixel mode beside edtaa3 and
// FreeType's bitmap SDF, per class of renders.

namespace sdfgen {

// Prints the peers' check on straight edges, then one table per class of real renders; false,
// with a line saying why, when the fonts cannot be opened.
bool PrintRealRenderTables();

}  // namespace sdfgen
