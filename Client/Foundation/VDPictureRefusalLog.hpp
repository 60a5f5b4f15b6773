#pragma once
// Pictures from outside that the bounded decoder refuses go to the program's log, one line
// each, with the picture's address or file escaped as outside text.

void VDLogPictureRefusals();
