#pragma once
// The toolkit's own words (the buttons and labels of file dialogs and
// message boxes) in the program's language, from the translations that the
// system's Qt packages install.

namespace kiv {

// Loads and installs the toolkit translation for the program's language
// once; false when the system has none (the toolkit then speaks English).
// Call after the application object exists.
bool InstallToolkitTranslation();

}  // namespace kiv
