#include "data/template_manager.h"

int main() { return TemplateManager::instance().LoadTemplates() ? 0 : 1; }
