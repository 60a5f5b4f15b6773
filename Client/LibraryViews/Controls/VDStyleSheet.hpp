#pragma once
// Style rules of our own windows, added for the whole display once per rule text.

void VDAddStyleSheetOnce(const char *css);
