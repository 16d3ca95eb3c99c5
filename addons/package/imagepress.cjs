// The imagepress add-on, built beside this file.
module.exports = require('./addons/imagepress.node');
