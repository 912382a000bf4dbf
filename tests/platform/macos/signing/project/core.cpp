// A library the stand-in tool links.
int answer() { return 0; }
