// The tree's model keeps the rules of Qt's item models through everything the tree does to
// it: rows announced one by one, rebuilds inside a reset, clearing, renames.
#include "toolkit/tree_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QStringList>
#include <QtGlobal>
#include <string>

#include "toolkit/tree_view.h"

namespace {

// What QAbstractItemModelTester says of the model while it is alive: it reports each broken
// rule as a warning of its logging category.
class ModelRuleWarnings {
public:
    ModelRuleWarnings() : previous_(qInstallMessageHandler(&Collect)) { seen().clear(); }
    ~ModelRuleWarnings() { qInstallMessageHandler(previous_); }
    ModelRuleWarnings(const ModelRuleWarnings&) = delete;
    ModelRuleWarnings& operator=(const ModelRuleWarnings&) = delete;

    static QStringList& seen() {
        static QStringList messages;
        return messages;
    }

private:
    static void Collect(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type != QtDebugMsg && context.category != nullptr &&
            QByteArray(context.category).startsWith("qt.modeltest"))
            seen().append(text);
    }

    QtMessageHandler previous_;
};

TEST(TreeModelTest, KeepsTheRulesOfAnItemModel) {
    ModelRuleWarnings warnings;
    kt::TreeView tree;
    QAbstractItemModelTester tester(tree.model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);

    // Rows announced one at a time, under parents at several depths.
    kt::TreeNode top = tree.AddChild(nullptr, "Раздел \xff", 1);
    kt::TreeNode child = tree.AddChild(top, "child", 2);
    tree.AddChild(child, std::string("a\0b", 3), 3);
    tree.AddChild(nullptr, "", 4);
    // A rename through the model, as the caption editor makes it.
    QAbstractItemModel* model = tree.model();
    EXPECT_TRUE(model->setData(model->index(0, 0), QStringLiteral("новое"), Qt::EditRole));
    EXPECT_TRUE(model->setData(model->index(0, 0), QStringLiteral("новое"), Qt::EditRole));
    EXPECT_FALSE(model->setData(model->index(0, 0), QStringLiteral("x"), Qt::DisplayRole));
    // A batch on a filled tree, then a rebuild from empty inside one reset.
    tree.BeginUpdate();
    tree.AddChild(top, "added", 5);
    tree.EndUpdate();
    tree.BeginUpdate();
    tree.Clear();
    for (int n = 0; n < 50; ++n) {
        kt::TreeNode parent = tree.AddChild(nullptr, "top " + std::to_string(n), n);
        for (int m = 0; m < n % 4; ++m)
            tree.AddChild(parent, "leaf " + std::to_string(m), 1000 + m);
    }
    tree.EndUpdate();
    // A whole tree at once, then grown one row at a time.
    const std::vector<kt::TreeNode> rebuilt =
        tree.Rebuild({{-1, "a", 1}, {0, "b", 2}, {-1, "c", 3}, {1, "d", 4}, {0, "e", 5}});
    tree.AddChild(rebuilt[1], "f", 6);
    tree.Clear();
    tree.AddChild(nullptr, "after", 6);

    EXPECT_TRUE(ModelRuleWarnings::seen().isEmpty())
        << ModelRuleWarnings::seen().join('\n').toStdString();
    EXPECT_EQ(tree.Count(), 1);
}

}  // namespace
