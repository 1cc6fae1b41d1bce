// The process entry of velora03.
int main() { return 0; }
