// The stand-in tool.
int answer();
int main() { return answer(); }
