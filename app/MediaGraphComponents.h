#pragma once
// The component factory and the media graph: filters of the graph layer are created through
// the factory's ordinary activation, and a graph's filters are listed for the log.
#include <QString>

struct IFilterGraph;

// Lets the component factory create every class the media graph registers (call once at
// start-up, after the built-in components registered).
void UseMediaGraphForComponentActivation();

// One line per filter of the graph whose information can be read: name, class id, the module's
// file version and path, separated by " | ", each line ending in "\r\n". Empty without a graph.
QString DescribeGraphFilters(IFilterGraph* graph, const QString& componentsKeyPath);
