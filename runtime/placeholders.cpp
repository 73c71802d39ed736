// Placeholders for machine-core functions whose devices are not yet built.
// (None at present.)
