// The floor for start-up measurements: a GUI program built with the
// release flags that does nothing at all.
int wmain() { return 0; }
