#pragma once
// Password boxes: what is typed shows as one "*" per character, whatever the desktop's style
// would draw.

class QLineEdit;

// Hides the box's text, one "*" for each character.
void ShowPasswordAsStars(QLineEdit *box);
